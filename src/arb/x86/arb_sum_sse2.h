// SSE2 wing sums for the 16-bit arbitrary-ratio kernel: 16 x 16-bit products
// widened to 32 bits (mullo/mulhi), each shifted by 8 before it is added, as
// the inner filters do. 32-bit samples use the portable sums.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#include "arb/arb_wing_filter.h"
#include "kernel/sample_width.h"

namespace roduvivir {

struct Sse2ArbSum {
    template <class W, unsigned HC>
    static void wings(const int16_t *left, uint32_t nl, const int16_t *right, uint32_t nr,
                      const typename W::Sample *at, typename W::Acc *acc) {
        if constexpr (!std::is_same_v<W, Width16>) {
            PlainArbSum::wings<W, HC>(left, nl, right, nr, at, acc);
        } else if constexpr (HC == 1) {
            __m128i a = _mm_setzero_si128();
            for (uint32_t j = 0; j < nl; j += 8) a = _mm_add_epi32(a, taps(load(left + j), reverse(load(at - j - 8))));
            for (uint32_t j = 0; j < nr; j += 8) a = _mm_add_epi32(a, taps(load(right + j), load(at + j)));
            a = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0x4E));
            a = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0xB1));
            acc[0] = _mm_cvtsi128_si32(a);
        } else {
            // Frames are left, right pairs; each coefficient serves both lanes.
            __m128i a = _mm_setzero_si128();
            for (uint32_t j = 0; j < nl; j += 4) {
                const __m128i frames = _mm_shuffle_epi32(load(at - 2 * (j + 4)), 0x1B);
                a = _mm_add_epi32(a, taps(doubled(left + j), frames));
            }
            for (uint32_t j = 0; j < nr; j += 4) {
                a = _mm_add_epi32(a, taps(doubled(right + j), load(at + 2 * j)));
            }
            const __m128i halves = _mm_add_epi32(a, _mm_shuffle_epi32(a, 0x4E));
            acc[0] = _mm_cvtsi128_si32(halves);
            acc[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(halves, 0x55));
        }
    }

private:
    static __m128i load(const int16_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    static __m128i doubled(const int16_t *c) {
        const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(c));
        return _mm_unpacklo_epi16(four, four);
    }
    static __m128i reverse(__m128i v) {
        v = _mm_shufflelo_epi16(v, 0x1B);
        v = _mm_shufflehi_epi16(v, 0x1B);
        return _mm_shuffle_epi32(v, 0x4E);
    }
    // Eight products, each shifted by 8, summed into four lanes.
    static __m128i taps(__m128i c, __m128i s) {
        const __m128i lo = _mm_mullo_epi16(c, s);
        const __m128i hi = _mm_mulhi_epi16(c, s);
        return _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 8),
                             _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 8));
    }
};

}  // namespace roduvivir
