#include "microbench/mac_rate.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace roduvivir_bench {
namespace {

constexpr uint32_t kElements = 2048;  // two 8 KB (or 4 KB) arrays: L1-resident

// Best of nine timed runs of `reps` passes, each long enough to time well.
template <class Loop>
double best_rate(Loop loop, uint32_t reps) {
    double best = 0;
    for (int trial = 0; trial < 9; ++trial) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(loop(reps));
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        const double rate = static_cast<double>(kElements) * reps / dt.count();
        if (rate > best) best = rate;
    }
    return best;
}

}  // namespace

MacRate estimate_mac_rate() {
    std::vector<int32_t> a32(kElements), b32(kElements);
    std::vector<int16_t> a16(kElements), b16(kElements);
    for (uint32_t i = 0; i < kElements; ++i) {
        a32[i] = static_cast<int32_t>(i * 2654435761u >> 17);
        b32[i] = static_cast<int32_t>(i * 40503u) & 0x7fff;
        a16[i] = static_cast<int16_t>((a32[i] & 0x3ff) - 512);
        b16[i] = static_cast<int16_t>(b32[i] & 0x1ff);
    }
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
