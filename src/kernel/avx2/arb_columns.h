// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// AVX2 frame filter over the column table. 16-bit samples: the coefficients
// are formed 16 lanes at a time and multiplied with the window at once, each
// 32-bit product (mullo/mulhi) shifted by 8 before it is added, as the inner
// filters do; for stereo each coefficient is doubled to meet its frame's two
// interleaved samples. 32-bit samples keep the generic column filter.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "arb/arb_column_filter.h"
#include "arb/arb_vector_tables.h"
#include "kernel/avx2/arb_sum.h"
#include "kernel/avx2/lanes.h"
#include "kernel/sample_width.h"
#include "kernel/sse2/arb_columns.h"
#include "kernel/sse2/lanes.h"

namespace roduvivir {

struct Avx2ColumnFilter {
    template <class W, unsigned HC>
    static void frame(const int16_t *h, const int16_t *dh, const typename W::Sample *x,
                      uint32_t k, uint32_t f, uint32_t scale, typename W::Acc *acc) {
        if constexpr (std::is_same_v<W, Width16>) {
            frame16<HC>(x + static_cast<uint64_t>(k - kColumnPastLanes) * HC, f, acc);
        } else {
            ColumnArbFilter<Sse2ColumnForm, Avx2ArbSum>::frame<W, HC>(h, dh, x, k, f, scale, acc);
        }
    }

private:
    template <unsigned HC>
    RODUVIVIR_AVX2 static void frame16(const int16_t *w, uint32_t f, int32_t *acc) {
        const int16_t *row = kArbColumnTable + column_row(f) * kColumnRowEntries;
        const int16_t r = static_cast<int16_t>(f & 127);
        const __m256i rr = _mm256_set1_epi16(r);
        const __m256i c0 = coefficients16(row, 0, rr);
        const __m256i c1 = coefficients16(row, 16, rr);
        const __m128i c2 = sse2::interpolate(sse2::load(row + column_base_offset(32)),
                                             sse2::load(row + column_delta_offset(32)),
                                             _mm_set1_epi16(r));
        if constexpr (HC == 1) {
            const __m256i a = _mm256_add_epi32(avx2::shifted_products(c0, avx2::load(w)),
                                               avx2::shifted_products(c1, avx2::load(w + 16)));
            acc[0] = sse2::horizontal(_mm_add_epi32(
                avx2::fold(a), sse2::shifted_products(c2, sse2::load(w + 32))));
        } else {
            // Frames 0-7 of a block of 16 coefficients are its first 32
            // samples: reorder the quarters so that the in-lane unpacks double
            // coefficients 0-7 and 8-15 in frame order.
            __m256i a = _mm256_setzero_si256();
            const __m256i blocks[2] = {c0, c1};
            for (int b = 0; b < 2; ++b) {
                const __m256i c = _mm256_permute4x64_epi64(blocks[b], 0xD8);
                a = _mm256_add_epi32(a, avx2::shifted_products(_mm256_unpacklo_epi16(c, c),
                                                               avx2::load(w + 32 * b)));
                a = _mm256_add_epi32(a, avx2::shifted_products(_mm256_unpackhi_epi16(c, c),
                                                               avx2::load(w + 32 * b + 16)));
            }
            const __m256i d2 = _mm256_set_m128i(_mm_unpackhi_epi16(c2, c2), _mm_unpacklo_epi16(c2, c2));
            a = _mm256_add_epi32(a, avx2::shifted_products(d2, avx2::load(w + 64)));
            sse2::frame_sums(avx2::fold(a), acc);
        }
    }

    // Coefficients lane to lane + 15 of a column table row.
    RODUVIVIR_AVX2 static __m256i coefficients16(const int16_t *row, uint32_t lane, __m256i r) {
        return avx2::interpolate(avx2::load(row + column_base_offset(lane)),
                                 avx2::load(row + column_delta_offset(lane)), r);
    }
};

}  // namespace roduvivir
