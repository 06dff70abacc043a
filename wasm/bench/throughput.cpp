// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Throughput of Zelvor_Process on the comparison pairs, as the comparison
// measures it (a logarithmic sweep in blocks of 1024 input frames, the state
// kept across blocks, millions of output frames per second, best of a few
// repetitions), for one build: compiled natively it measures that build,
// compiled with emscripten and run under Node the WebAssembly module's
// arithmetic. Prints CSV: in_rate,out_rate,pcm_format,channels,mframes_per_s.
//
//   roduvivir32-throughput [SECONDS [REPETITIONS]]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "rate_pairs.h"
#include "roduvivir32.h"

namespace {

constexpr uint32_t block_frames = 1024;

template <typename Sample>
std::vector<Sample> sweep(uint32_t rate, uint32_t frames, uint32_t channels) {
    std::vector<Sample> x(size_t{frames} * channels);
    const double f0 = 20.0, f1 = 0.45 * rate, seconds = double(frames) / rate;
    const double k = std::log(f1 / f0) / seconds;
    const double full = sizeof(Sample) == 2 ? 32767.0 : 2147483647.0;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        const double v = 0.7 * std::sin(2 * std::numbers::pi * f0 * (std::exp(k * t) - 1) / k);
        for (uint32_t c = 0; c < channels; ++c)
            x[size_t{i} * channels + c] = static_cast<Sample>(std::lround(v * full));
    }
    return x;
}

// Output frames per second of one pass over the input, best of repetitions.
template <typename Sample>
double measure(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format,
               double seconds, int repetitions) {
    const auto frames = static_cast<uint32_t>(seconds * in_rate);
    const std::vector<Sample> in = sweep<Sample>(in_rate, frames, channels);
    const size_t room = size_t{block_frames} * out_rate / in_rate + 2 * block_frames;
    std::vector<Sample> out(room * channels);
    const Zelvor_Param param{in_rate, channels, out_rate, channels, pcm_format};
    uint32_t size = 0, scratch = 0;
    Zelvor_GetBufferSize(&size, &scratch, &param);
    std::vector<uint64_t> work((size + 7) / 8);
    double best = 0.0;
    for (int r = 0; r < repetitions; ++r) {
        void *handle = nullptr;
        if (Zelvor_Open(&handle, work.data(), &param) != 0)
            return 0.0;
        uint64_t made = 0;
        const auto t0 = std::chrono::steady_clock::now();
        for (uint32_t at = 0; at < frames;) {
            const uint32_t n = frames - at < block_frames ? frames - at : block_frames;
            uint32_t in_bytes = n * channels * sizeof(Sample);
            uint32_t out_bytes = static_cast<uint32_t>(out.size() * sizeof(Sample));
            const int32_t used = Zelvor_Process(handle, nullptr, in.data() + size_t{at} * channels,
                                                &in_bytes, out.data(), &out_bytes);
            if (used <= 0)
                return 0.0;
            at += static_cast<uint32_t>(used) / (channels * sizeof(Sample));
            made += out_bytes / (channels * sizeof(Sample));
        }
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        best = std::max(best, double(made) / dt.count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 7;
    // A pass over every case first, unmeasured: a WebAssembly engine starts
    // in its baseline compiler and swaps in optimised code while it runs, and
    // the first cases would otherwise be timed before that.
    for (const auto &pair : roduvivir_bench::kRatePairs) {
        for (uint32_t channels : {2u, 1u}) {
            measure<int16_t>(pair.in_rate, pair.out_rate, channels, ZELVOR_PCM_S16, 0.5, 1);
            measure<int32_t>(pair.in_rate, pair.out_rate, channels, ZELVOR_PCM_S32, 0.5, 1);
        }
    }
    std::printf("in_rate,out_rate,pcm_format,channels,mframes_per_s\n");
    for (const auto &pair : roduvivir_bench::kRatePairs) {
        for (uint32_t channels : {2u, 1u}) {
            const double s16 = measure<int16_t>(pair.in_rate, pair.out_rate, channels,
                                                ZELVOR_PCM_S16, seconds, repetitions);
            const double s32 = measure<int32_t>(pair.in_rate, pair.out_rate, channels,
                                                ZELVOR_PCM_S32, seconds, repetitions);
            std::printf("%u,%u,0,%u,%.2f\n", pair.in_rate, pair.out_rate, channels, s16 * 1e-6);
            std::printf("%u,%u,3,%u,%.2f\n", pair.in_rate, pair.out_rate, channels, s32 * 1e-6);
            std::fflush(stdout);
        }
    }
    return 0;
}
