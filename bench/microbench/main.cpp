// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The microbenchmark program: every kernel and block driver at the rate
// pairs of rate_pairs.h. Prints the machine's multiply-accumulate rate
// estimate first (and records it in the JSON context); `--mac-rate` prints only
// that estimate. The same loops also run as the "machine/..." benchmarks, so
// that with repetitions they are measured among the kernels. All other
// arguments are Google Benchmark's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "microbench/mac_rate.h"
#include "microbench/registry.h"

namespace roduvivir_bench {

std::string case_name(const RatePair &pair, unsigned channels) {
    return std::to_string(pair.in_rate) + "to" + std::to_string(pair.out_rate) +
           (channels == 2 ? "/stereo" : "/mono");
}

}  // namespace roduvivir_bench

int main(int argc, char **argv) {
    bool mac_rate_only = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mac-rate") == 0) {
            mac_rate_only = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;

    const roduvivir_bench::MacRate rate = roduvivir_bench::estimate_mac_rate();
    std::printf("MAC rate estimate (tight independent loops, L1 data; an estimate, not a peak):\n"
                "  scalar int32 x int32 + int32:           %8.2f GMAC/s\n"
                "  int16 x int16 into int32, vectorised:   %8.2f GMAC/s\n"
                "  int16 x int32 into int64, vectorised:   %8.2f GMAC/s\n"
                "  int16 x int16 into int32, AVX2:         %8.2f GMAC/s%s\n"
                "  int16 x int32 into int64, AVX2:         %8.2f GMAC/s%s\n",
                rate.scalar_per_second * 1e-9, rate.vector_per_second * 1e-9,
                rate.wide_per_second * 1e-9, rate.vector_avx2_per_second * 1e-9,
                rate.vector_avx2_per_second > 0 ? "" : " (no AVX2)",
                rate.wide_avx2_per_second * 1e-9,
                rate.wide_avx2_per_second > 0 ? "" : " (no AVX2)");
    std::fflush(stdout);
    if (mac_rate_only) return 0;

    benchmark::AddCustomContext("mac_rate_estimate_scalar_per_s",
                                std::to_string(rate.scalar_per_second));
    benchmark::AddCustomContext("mac_rate_estimate_vector_per_s",
                                std::to_string(rate.vector_per_second));
    benchmark::AddCustomContext("mac_rate_estimate_wide_per_s",
                                std::to_string(rate.wide_per_second));
    benchmark::AddCustomContext("mac_rate_estimate_vector_avx2_per_s",
                                std::to_string(rate.vector_avx2_per_second));
    benchmark::AddCustomContext("mac_rate_estimate_wide_avx2_per_s",
                                std::to_string(rate.wide_avx2_per_second));
    roduvivir_bench::register_mac_rate_benchmarks();
    roduvivir_bench::register_kernel_benchmarks();
    roduvivir_bench::register_driver_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
