// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Block-driver microbenchmarks: Zelvor_Process over consecutive blocks of 1024
// input frames with the state kept, as a streaming caller uses it. The 16-bit
// driver serves pcm_format 0, the 32-bit driver pcm_format 3.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "microbench/bench_instance.h"
#include "microbench/frame_counters.h"
#include "microbench/registry.h"
#include "rate_pairs.h"
#include "roduvivir32.h"
#include "roduvivir32_instance.h"

namespace roduvivir_bench {
namespace {

// Times the whole streaming call, for each rate pair in mono and stereo and at both sample widths.
// A run opens its own instance, prepares one second of noise, then makes one Zelvor_Process call
// per iteration, moving through the noise by what the call consumed. The instance is never
// reopened between iterations, so its state carries over, and the output frames summed on the way
// become the counters.
constexpr uint32_t kBlockFrames = 1024;

// Asks the opened instance which path it took, so the multiply count matches the path measured.
// Values not listed count as a copy, with zero multiplies.
KernelKind path_of(const Zelvor_Instance *inst) {
    switch (Zelvor_InstancePath(inst)) {
        case ZELVOR_PATH_TABLE: return KernelKind::Table;
        case ZELVOR_PATH_ARBITRARY: return KernelKind::Arbitrary;
        case ZELVOR_PATH_INTERPOLATION: return KernelKind::Interpolator;
        default: return KernelKind::Copy;
    }
}

template <class Sample>
void run_driver(benchmark::State &state, RatePair pair, uint32_t channels, uint32_t pcm_format) {
    BenchInstance instance;
    if (!instance.open(pair.in_rate, pair.out_rate, channels, pcm_format)) {
        state.SkipWithError("Zelvor_Open refused the parameters");
        return;
    }
    // One second of deterministic noise at half scale, looped.
    const uint32_t total = pair.in_rate;
    std::vector<Sample> in(uint64_t{total} * channels);
    uint32_t lcg = 777;
    for (Sample &s : in) {
        lcg = lcg * 1664525u + 1013904223u;
        const int32_t v = (static_cast<int32_t>(lcg >> 16) - 32768) / 2;
        // v lies in -16384 to 16383, and times 65536 it still fits 32 bits, so both widths run at
        // the same relative level.
        s = static_cast<Sample>(sizeof(Sample) == 2 ? v : v * 65536);
    }
    // One block's output rounded up, plus 64 spare frames: 44100 to 48000 gives 1115 + 64 = 1179.
    const uint32_t room =
        static_cast<uint32_t>((uint64_t{kBlockFrames} * pair.out_rate + pair.in_rate - 1) /
                              pair.in_rate) + 64;
    std::vector<Sample> out(uint64_t{room} * channels);
    const uint32_t frame_bytes = channels * sizeof(Sample);

    uint64_t frames_out = 0;
    uint32_t pos = 0;
    for (auto _ : state) {
        // Wraps before a block would read past the end, leaving a short tail unused. This needs a
        // signal of at least 1024 frames.
        if (pos + kBlockFrames > total) pos = 0;
        uint32_t in_bytes = kBlockFrames * frame_bytes;
        // The call replaces this capacity with the bytes written, so it is set again for each
        // block.
        uint32_t out_bytes = room * frame_bytes;
        const int32_t used = Zelvor_Process(instance.handle(), nullptr,
                                            in.data() + uint64_t{pos} * channels, &in_bytes,
                                            out.data(), &out_bytes);
        if (used <= 0) {
            state.SkipWithError("Zelvor_Process consumed nothing");
            return;
        }
        // Advances by what was consumed, so input left over from a block is offered again.
        pos += static_cast<uint32_t>(used) / frame_bytes;
        frames_out += out_bytes / frame_bytes;
        benchmark::ClobberMemory();
    }
    const double macs = macs_per_output(instance.get(), path_of(instance.get()), channels);
    set_frame_counters(state, frames_out, macs);
}

}  // namespace

void register_driver_benchmarks() {
    for (const RatePair &pair : kRatePairs) {
        for (uint32_t channels : {1u, 2u}) {
            const std::string tail = case_name(pair, channels);
            benchmark::RegisterBenchmark(("driver/pcm_format0/" + tail).c_str(),
                                         [=](benchmark::State &state) {
                                             // The callback runs after these loops have ended,
                                             // hence the captures by value.
                                             run_driver<int16_t>(state, pair, channels,
                                                                 ZELVOR_PCM_S16);
                                         });
            benchmark::RegisterBenchmark(("driver/pcm_format3/" + tail).c_str(),
                                         [=](benchmark::State &state) {
                                             run_driver<int32_t>(state, pair, channels,
                                                                 ZELVOR_PCM_S32);
                                         });
        }
    }
}

}  // namespace roduvivir_bench
