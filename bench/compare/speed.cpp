// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "compare/speed.h"

#include <chrono>

#include "compare/quality.h"
#include "compare/signals.h"

namespace roduvivir_compare {
namespace {

// One timed pass over the whole input; false when the converter fails.
template <class Sample>
bool timed_run(const ConverterKind &kind, const roduvivir_bench::RatePair &pair,
               uint32_t channels, Width width, const std::vector<Sample> &in,
               std::vector<Sample> &block, Speed *result) {
    // Each pass opens its own converter, so no state carries over from the last one, and the
    // opening stays outside the timed stretch.
    std::unique_ptr<Converter> c = kind.open(pair.in_rate, pair.out_rate, channels, width);
    if (!c) return false;
    const size_t frames = in.size() / channels;
    const size_t room = block.size() / channels;
    uint64_t made = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t at = 0; at < frames; at += kBlockFrames) {
        // The last block may be shorter: 2500 frames in blocks of 1024 go in as 1024, 1024 and
        // 452.
        const size_t n = frames - at < kBlockFrames ? frames - at : kBlockFrames;
        // Every call overwrites the same output block, as only the frame count is kept. Offsets
        // are in samples, hence the factor of channels.
        const long m = c->process(in.data() + at * channels, n, block.data(), room);
        if (m < 0) return false;
        made += static_cast<uint64_t>(m);
    }
    const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
    // Keeps the fastest pass. The first success is taken whatever its time, because ok is still
    // false then.
    if (!result->ok || dt.count() < result->seconds) {
        result->ok = true;
        result->seconds = dt.count();
        result->out_frames = made;
    }
    return true;
}

template <class Sample>
std::vector<Speed> measure(std::span<const ConverterKind> kinds,
                           const roduvivir_bench::RatePair &pair, uint32_t channels, Width width,
                           double audio_seconds, int repetitions) {
    const size_t frames = static_cast<size_t>(audio_seconds * pair.in_rate);
    // Rendered once and shared, so all converters get identical input and rendering is never
    // timed.
    const std::vector<Sample> in = render<Sample>(test_sweep(pair.in_rate, audio_seconds),
                                                  pair.in_rate, frames, channels);
    std::vector<Sample> block(room_for(kBlockFrames, pair.in_rate, pair.out_rate) * channels);
    std::vector<Speed> results(kinds.size());
    std::vector<bool> failed(kinds.size(), false);
    for (int r = 0; r < repetitions; ++r) {
        // Converters take turns within each repetition, which spreads a slow spell of the machine
        // over several of them rather than all passes of one.
        for (size_t k = 0; k < kinds.size(); ++k) {
            if (failed[k]) continue;
            if (!timed_run(kinds[k], pair, channels, width, in, block, &results[k])) {
                // One failure rules the converter out for good, even after earlier passes
                // succeeded, and it is not tried again.
                failed[k] = true;
                results[k].ok = false;
            }
        }
    }
    return results;
}

}  // namespace

std::vector<Speed> measure_speed(std::span<const ConverterKind> kinds,
                                 const roduvivir_bench::RatePair &pair, uint32_t channels,
                                 Width width, double audio_seconds, int repetitions) {
    // The sample type must agree with the width passed on to open(); anything but S16 runs as
    // 32-bit.
    return width == Width::S16
               ? measure<int16_t>(kinds, pair, channels, width, audio_seconds, repetitions)
               : measure<int32_t>(kinds, pair, channels, width, audio_seconds, repetitions);
}

}  // namespace roduvivir_compare
