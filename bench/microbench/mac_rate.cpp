// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "microbench/mac_rate.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace roduvivir_bench {
namespace {

constexpr uint32_t kElements = 2048;  // two 8 KB (or 4 KB) arrays: L1-resident

// Best of thirty back-to-back timed runs of `reps` passes, each long enough to
// time well: on a shared machine the core may be slowed for a while, and the
// best run should come from a moment when it is not.
template <class Loop>
double best_rate(Loop loop, uint32_t reps) {
    double best = 0;
    for (int trial = 0; trial < 30; ++trial) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(loop(reps));
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        const double rate = static_cast<double>(kElements) * reps / dt.count();
        if (rate > best) best = rate;
    }
    return best;
}

struct LoopData {
    std::vector<int32_t> a32, b32;
    std::vector<int16_t> a16, b16;
    LoopData() : a32(kElements), b32(kElements), a16(kElements), b16(kElements) {
        for (uint32_t i = 0; i < kElements; ++i) {
            a32[i] = static_cast<int32_t>(i * 2654435761u >> 17);
            b32[i] = static_cast<int32_t>(i * 40503u) & 0x7fff;
            a16[i] = static_cast<int16_t>((a32[i] & 0x3ff) - 512);
            b16[i] = static_cast<int16_t>(b32[i] & 0x1ff);
        }
    }
};

// One loop as a benchmark: its repetitions run interleaved with the kernels',
// so that the fastest of them comes from the same spells of the machine.
template <class Loop>
void run_loop(benchmark::State &state, Loop loop) {
    const LoopData d;
    constexpr uint32_t kReps = 200;
    uint64_t macs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(loop(d, kReps));
        macs += uint64_t{kElements} * kReps;
    }
    state.counters["MACs/s"] =
        benchmark::Counter(static_cast<double>(macs), benchmark::Counter::kIsRate);
}

}  // namespace

void register_mac_rate_benchmarks() {
    auto add = [](const char *name, auto loop) {
        benchmark::RegisterBenchmark(name, [loop](benchmark::State &state) { run_loop(state, loop); });
    };
    add("machine/scalar_int32", [](const LoopData &d, uint32_t reps) {
        return mac_loop_scalar(d.a32.data(), d.b32.data(), kElements, reps);
    });
    add("machine/int16_vector", [](const LoopData &d, uint32_t reps) {
        return mac_loop_vector(d.a16.data(), d.b16.data(), kElements, reps);
    });
    add("machine/int16x32_vector", [](const LoopData &d, uint32_t reps) {
        return static_cast<uint32_t>(mac_loop_wide(d.a16.data(), d.a32.data(), kElements, reps));
    });
    if (have_avx2()) {
        add("machine/int16_avx2", [](const LoopData &d, uint32_t reps) {
            return mac_loop_vector_avx2(d.a16.data(), d.b16.data(), kElements, reps);
        });
        add("machine/int16x32_avx2", [](const LoopData &d, uint32_t reps) {
            return static_cast<uint32_t>(
                mac_loop_wide_avx2(d.a16.data(), d.a32.data(), kElements, reps));
        });
    }
}

MacRate estimate_mac_rate() {
    const LoopData d;
    const auto &a32 = d.a32, &b32 = d.b32;
    const auto &a16 = d.a16, &b16 = d.b16;
    MacRate rate{};
    rate.scalar_per_second = best_rate(
        [&](uint32_t reps) { return mac_loop_scalar(a32.data(), b32.data(), kElements, reps); },
        20000);
    rate.vector_per_second = best_rate(
        [&](uint32_t reps) { return mac_loop_vector(a16.data(), b16.data(), kElements, reps); },
        100000);
    rate.wide_per_second = best_rate(
        [&](uint32_t reps) { return mac_loop_wide(a16.data(), a32.data(), kElements, reps); },
        50000);
    if (have_avx2()) {
        rate.vector_avx2_per_second = best_rate(
            [&](uint32_t reps) {
                return mac_loop_vector_avx2(a16.data(), b16.data(), kElements, reps);
            },
            100000);
        rate.wide_avx2_per_second = best_rate(
            [&](uint32_t reps) {
                return mac_loop_wide_avx2(a16.data(), a32.data(), kElements, reps);
            },
            50000);
    }
    return rate;
}

}  // namespace roduvivir_bench
