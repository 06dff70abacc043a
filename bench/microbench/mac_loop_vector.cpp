// The kernels' operations over enough independent accumulators for the
// compiler to fill its vectors: int16 x int16 summed into int32 (the 16-bit
// kernels) and int16 x int32 summed into int64 (the 32-bit kernels).
#include "microbench/mac_rate.h"

#include <cstddef>

namespace roduvivir_bench {

uint32_t mac_loop_vector(const int16_t *a, const int16_t *b, uint32_t n, uint32_t reps) {
    uint32_t acc[kVectorLanes] = {};
    for (uint32_t r = 0; r < reps; ++r) {
        for (size_t i = 0; i < n; i += kVectorLanes) {
            for (size_t k = 0; k < kVectorLanes; ++k) {
                acc[k] += static_cast<uint32_t>(int32_t{a[i + k]} * int32_t{b[i + k]});
            }
        }
    }
    uint32_t sum = 0;
    for (uint32_t k = 0; k < kVectorLanes; ++k) sum ^= acc[k];
    return sum;
}

uint64_t mac_loop_wide(const int16_t *a, const int32_t *b, uint32_t n, uint32_t reps) {
    uint64_t acc[kVectorLanes] = {};
    for (uint32_t r = 0; r < reps; ++r) {
        for (size_t i = 0; i < n; i += kVectorLanes) {
            for (size_t k = 0; k < kVectorLanes; ++k) {
                acc[k] += static_cast<uint64_t>(int64_t{a[i + k]} * int64_t{b[i + k]});
            }
        }
    }
    uint64_t sum = 0;
    for (uint32_t k = 0; k < kVectorLanes; ++k) sum ^= acc[k];
    return sum;
}

}  // namespace roduvivir_bench
