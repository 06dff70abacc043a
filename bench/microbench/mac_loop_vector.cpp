// The kernels' operations over enough independent accumulators for the
// compiler to fill its vectors: int16 x int16 summed into int32 (the 16-bit
// kernels) and int16 x int32 summed into int64 (the 32-bit kernels), each
// also for AVX2 (which the 32-bit kernels use when the CPU has it).
#include "microbench/mac_rate.h"

#include <cstddef>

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

uint32_t mac_loop_vector(const int16_t *a, const int16_t *b, uint32_t n, uint32_t reps) {
    RODUVIVIR_NARROW_LOOP_BODY
}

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
    RODUVIVIR_NARROW_LOOP_BODY
}

__attribute__((target("avx2"))) uint64_t mac_loop_wide_avx2(const int16_t *a, const int32_t *b,
                                                            uint32_t n, uint32_t reps) {
    RODUVIVIR_WIDE_LOOP_BODY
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
