// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Built without vectorisation (see CMakeLists.txt): one multiply and one add
// per step, eight independent chains so that latency does not limit the rate.
#include "microbench/mac_rate.h"

#include <cstddef>

namespace roduvivir_bench {

uint32_t mac_loop_scalar(const int32_t *a, const int32_t *b, uint32_t n, uint32_t reps) {
    uint32_t acc[kScalarLanes] = {};
    for (uint32_t r = 0; r < reps; ++r) {
        for (size_t i = 0; i < n; i += kScalarLanes) {
            for (size_t k = 0; k < kScalarLanes; ++k) {
                // Unsigned arithmetic wraps without undefined behaviour.
                acc[k] += static_cast<uint32_t>(a[i + k]) * static_cast<uint32_t>(b[i + k]);
            }
        }
    }
    uint32_t sum = 0;
    for (uint32_t k = 0; k < kScalarLanes; ++k) sum ^= acc[k];
    return sum;
}

}  // namespace roduvivir_bench
