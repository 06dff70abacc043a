// SSE2 coefficient forming from a column table row: b + ((r * d) >> 7) for
// eight lanes at a time, the 32-bit product taken from its mullo/mulhi
// halves (the shifted product fits 16 bits, being at most |d|).
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "arb/arb_vector_tables.h"

namespace roduvivir {

struct Sse2ColumnForm {
    static void coefficients(const int16_t *row, int16_t r, int16_t *cf) {
        const __m128i rr = _mm_set1_epi16(r);
        for (uint32_t lane = 0; lane < kColumnLanes; lane += 8) {
            const __m128i b = load(row + column_base_offset(lane));
            const __m128i d = load(row + column_delta_offset(lane));
            _mm_store_si128(reinterpret_cast<__m128i *>(cf + lane), form(b, d, rr));
        }
    }
    static __m128i form(__m128i b, __m128i d, __m128i r) {
        const __m128i lo = _mm_mullo_epi16(r, d);
        const __m128i hi = _mm_mulhi_epi16(r, d);
        return _mm_add_epi16(b, _mm_or_si128(_mm_srli_epi16(lo, 7), _mm_slli_epi16(hi, 9)));
    }

private:
    static __m128i load(const int16_t *p) {
        return _mm_load_si128(reinterpret_cast<const __m128i *>(p));
    }
};

}  // namespace roduvivir
