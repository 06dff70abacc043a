// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The SSE2 wing sums of 16-bit frames, which the AVX2 sums also take: 16 x
// 16-bit products widened to 32 bits (mullo/mulhi), each shifted by 8 before
// it is added, as the inner filters do. nl, nr: wing lengths padded to a
// multiple of 8 with zero coefficients; the left wing runs backward from the
// frame before `at`, the right forward from `at`.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "kernel/sse2/lanes.h"

namespace roduvivir::sse2 {

template <unsigned HC>
inline void arb_wings16(const int16_t *left, uint32_t nl, const int16_t *right, uint32_t nr,
                        const int16_t *at, int32_t *acc) {
    if constexpr (HC == 1) {
        __m128i a = _mm_setzero_si128();
        for (uint32_t j = 0; j < nl; j += 8) {
            const __m128i samples = reverse(load(at - j - 8));
            a = _mm_add_epi32(a, shifted_products(load(left + j), samples));
        }
        for (uint32_t j = 0; j < nr; j += 8) {
            const __m128i samples = load(at + j);
            a = _mm_add_epi32(a, shifted_products(load(right + j), samples));
        }
        acc[0] = horizontal(a);
    } else {
        // Frames are left, right pairs; each coefficient serves both lanes.
        __m128i a = _mm_setzero_si128();
        for (uint32_t j = 0; j < nl; j += 4) {
            const __m128i frames = reverse_frames(load(at - 2 * (j + 4)));
            a = _mm_add_epi32(a, shifted_products(doubled(left + j), frames));
        }
        for (uint32_t j = 0; j < nr; j += 4) {
            const __m128i frames = load(at + 2 * j);
            a = _mm_add_epi32(a, shifted_products(doubled(right + j), frames));
        }
        frame_sums(a, acc);
    }
}

}  // namespace roduvivir::sse2
