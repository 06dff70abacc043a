// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// An estimate of the machine's multiply-accumulate rate, so that a kernel's
// MACs/s can be read against what the core can issue: tight loops of
// independent multiply-accumulates on data in L1 (on x86-64 the vector ones
// written with the instructions the kernels use), an estimate of sustained
// issue rate, not the vendor's peak.
#pragma once

#include <cstdint>

namespace roduvivir_bench {

struct MacRate {
    double scalar_per_second;  // int32 x int32 + int32, no vector instructions
    double vector_per_second;  // int16 x int16 into int32, baseline vector instructions
    double wide_per_second;    // int16 x int32 into int64, as the compiler vectorises it
    double vector_avx2_per_second;  // int16 x int16 for AVX2; 0 when the CPU lacks it
    double wide_avx2_per_second;    // int16 x int32 for AVX2; 0 when the CPU lacks it
};

MacRate estimate_mac_rate();

// The same loops as benchmarks ("machine/..."), with a MACs/s counter, so
// that their repetitions run among the kernels' and a report can take the
// fastest of each.
void register_mac_rate_benchmarks();

// The loops themselves, each in its own translation unit so that one can be
// built without vectorisation. Both return a value derived from every
// accumulator so that no work can be dropped.
uint32_t mac_loop_scalar(const int32_t *a, const int32_t *b, uint32_t n, uint32_t reps);
uint32_t mac_loop_vector(const int16_t *a, const int16_t *b, uint32_t n, uint32_t reps);
uint64_t mac_loop_wide(const int16_t *a, const int32_t *b, uint32_t n, uint32_t reps);
// Call only when have_avx2().
uint32_t mac_loop_vector_avx2(const int16_t *a, const int16_t *b, uint32_t n, uint32_t reps);
uint64_t mac_loop_wide_avx2(const int16_t *a, const int32_t *b, uint32_t n, uint32_t reps);
bool have_avx2();

// Independent accumulators in the scalar and wide loops; n must be a multiple
// of them.
inline constexpr uint32_t kScalarLanes = 8;
inline constexpr uint32_t kVectorLanes = 32;

}  // namespace roduvivir_bench
