// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// SSE2 coefficient forming from a column table row: b + ((r * d) >> 7) for
// eight lanes at a time, the 32-bit product taken from its mullo/mulhi
// halves (the shifted product fits 16 bits, being at most |d|).
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "arb/arb_vector_tables.h"
#include "kernel/sse2/lanes.h"

namespace roduvivir {

struct Sse2ColumnForm {
    static void coefficients(const int16_t *row, int16_t r, int16_t *cf) {
        const __m128i rr = _mm_set1_epi16(r);
        for (uint32_t lane = 0; lane < kColumnLanes; lane += 8) {
            const __m128i b = sse2::load_aligned(row + column_base_offset(lane));
            const __m128i d = sse2::load_aligned(row + column_delta_offset(lane));
            _mm_store_si128(reinterpret_cast<__m128i *>(cf + lane), sse2::interpolate(b, d, rr));
        }
    }
};

}  // namespace roduvivir
