// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// AVX2 wing sums for the 32-bit arbitrary-ratio kernel; 16-bit samples keep
// the SSE2 sums, which shift every product by 8 as the inner filters do.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/avx2/dot32.h"
#include "kernel/sample_width.h"
#include "kernel/sse2/arb_wings.h"

namespace roduvivir {

struct Avx2ArbSum {
    // nl, nr: wing lengths padded to a multiple of 8 with zero coefficients.
    template <class W, unsigned HC>
    static void wings(const int16_t *left, uint32_t nl, const int16_t *right, uint32_t nr,
                      const typename W::Sample *at, typename W::Acc *acc) {
        if constexpr (std::is_same_v<W, Width32>) {
            wings32<HC>(left, nl, right, nr, at, acc);
        } else {
            sse2::arb_wings16<HC>(left, nl, right, nr, at, acc);
        }
    }

private:
    // The left wing runs backward from the frame before `at`, the right
    // forward from `at`.
    template <unsigned HC>
    RODUVIVIR_AVX2 static void wings32(const int16_t *left, uint32_t nl, const int16_t *right,
                                       uint32_t nr, const int32_t *at, int64_t *out) {
        avx2::Lanes acc = avx2::zero();
        avx2::dot<HC, true>(acc, left, at - HC, nl);
        avx2::dot<HC, false>(acc, right, at, nr);
        avx2::finish<HC>(acc, out);
    }
};

}  // namespace roduvivir
