// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The kernels' operations over independent accumulators: int16 x int16
// summed into int32 (the 16-bit kernels) and int16 x int32 summed into int64
// (the 32-bit kernels), each also for AVX2 (which the 32-bit kernels use when
// the CPU has it).
#include "microbench/mac_rate.h"

#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace roduvivir_bench {

// A dot product of int16 values into int32, the pattern that compilers map
// onto the multiply-and-add-pairs instructions the 16-bit kernels use. The
// barrier keeps the compiler from computing the same product once for all
// repetitions; the data (below 2^10 and 2^9) keep the sums from overflowing.
#define RODUVIVIR_NARROW_LOOP_BODY                                                         \
    uint32_t out = 0;                                                                      \
    for (uint32_t r = 0; r < reps; ++r) {                                                  \
        const int16_t *pa = a;                                                             \
        __asm__ volatile("" : "+r"(pa));                                                   \
        int32_t acc = 0;                                                                   \
        for (size_t i = 0; i < n; ++i) acc += int32_t{pa[i]} * b[i];                       \
        out ^= static_cast<uint32_t>(acc) + r;                                             \
    }                                                                                      \
    return out;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// On x86-64 the int16 loops and the AVX2 int16 x int32 loop are written with
// the instructions the kernels use (multiply-and-add pairs; signed 32 x 32 to
// 64-bit multiplies), over eight independent accumulators, so that they give
// the instructions' throughput with data in L1: an upper bound a kernel can
// approach, not a compiler's rendering of a loop.
uint32_t mac_loop_vector(const int16_t *a, const int16_t *b, uint32_t n, uint32_t reps) {
    __m128i acc[8];
    for (__m128i &v : acc) v = _mm_setzero_si128();
    for (uint32_t r = 0; r < reps; ++r) {
        const int16_t *pa = a;
        __asm__ volatile("" : "+r"(pa));
        for (size_t i = 0; i + 64 <= n; i += 64) {
            for (int k = 0; k < 8; ++k) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pa + i + 8 * k));
                const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i + 8 * k));
                acc[k] = _mm_add_epi32(acc[k], _mm_madd_epi16(x, y));
            }
        }
    }
    __m128i sum = acc[0];
    for (int k = 1; k < 8; ++k) sum = _mm_xor_si128(sum, acc[k]);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
}
#else
uint32_t mac_loop_vector(const int16_t *a, const int16_t *b, uint32_t n, uint32_t reps) {
    RODUVIVIR_NARROW_LOOP_BODY
}
#endif

#define RODUVIVIR_WIDE_LOOP_BODY                                                           \
    uint64_t acc[kVectorLanes] = {};                                                       \
    for (uint32_t r = 0; r < reps; ++r) {                                                  \
        for (size_t i = 0; i < n; i += kVectorLanes) {                                     \
            for (size_t k = 0; k < kVectorLanes; ++k) {                                    \
                acc[k] += static_cast<uint64_t>(int64_t{a[i + k]} * int64_t{b[i + k]});    \
            }                                                                              \
        }                                                                                  \
    }                                                                                      \
    uint64_t sum = 0;                                                                      \
    for (uint32_t k = 0; k < kVectorLanes; ++k) sum ^= acc[k];                             \
    return sum;

uint64_t mac_loop_wide(const int16_t *a, const int32_t *b, uint32_t n, uint32_t reps) {
    RODUVIVIR_WIDE_LOOP_BODY
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx2"))) uint32_t mac_loop_vector_avx2(const int16_t *a,
                                                              const int16_t *b, uint32_t n,
                                                              uint32_t reps) {
    __m256i acc[8];
    for (__m256i &v : acc) v = _mm256_setzero_si256();
    for (uint32_t r = 0; r < reps; ++r) {
        const int16_t *pa = a;
        __asm__ volatile("" : "+r"(pa));
        for (size_t i = 0; i + 128 <= n; i += 128) {
            for (int k = 0; k < 8; ++k) {
                const __m256i x =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(pa + i + 16 * k));
                const __m256i y =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i + 16 * k));
                acc[k] = _mm256_add_epi32(acc[k], _mm256_madd_epi16(x, y));
            }
        }
    }
    __m256i sum = acc[0];
    for (int k = 1; k < 8; ++k) sum = _mm256_xor_si256(sum, acc[k]);
    return static_cast<uint32_t>(_mm256_extract_epi32(sum, 0));
}

// Samples of 32 bits times coefficients widened to 32 bits, into 64 bits: the
// even and the odd lanes each take one multiply of four products.
__attribute__((target("avx2"))) uint64_t mac_loop_wide_avx2(const int16_t *a, const int32_t *b,
                                                            uint32_t n, uint32_t reps) {
    __m256i acc[8];
    for (__m256i &v : acc) v = _mm256_setzero_si256();
    for (uint32_t r = 0; r < reps; ++r) {
        const int16_t *pa = a;
        __asm__ volatile("" : "+r"(pa));
        for (size_t i = 0; i + 32 <= n; i += 32) {
            for (int k = 0; k < 4; ++k) {
                const __m256i c = _mm256_cvtepi16_epi32(
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(pa + i + 8 * k)));
                const __m256i x =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i + 8 * k));
                acc[2 * k] = _mm256_add_epi64(acc[2 * k], _mm256_mul_epi32(c, x));
                acc[2 * k + 1] = _mm256_add_epi64(
                    acc[2 * k + 1],
                    _mm256_mul_epi32(_mm256_srli_epi64(c, 32), _mm256_srli_epi64(x, 32)));
            }
        }
    }
    __m256i sum = acc[0];
    for (int k = 1; k < 8; ++k) sum = _mm256_xor_si256(sum, acc[k]);
    return static_cast<uint64_t>(_mm256_extract_epi64(sum, 0));
}

bool have_avx2() { return __builtin_cpu_supports("avx2"); }
#else
uint32_t mac_loop_vector_avx2(const int16_t *a, const int16_t *b, uint32_t n, uint32_t reps) {
    return mac_loop_vector(a, b, n, reps);
}

uint64_t mac_loop_wide_avx2(const int16_t *a, const int32_t *b, uint32_t n, uint32_t reps) {
    return mac_loop_wide(a, b, n, reps);
}

bool have_avx2() { return false; }
#endif

}  // namespace roduvivir_bench
