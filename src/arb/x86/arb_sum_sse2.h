// SSE2 wing sums for the 16-bit arbitrary-ratio kernel: 16 x 16-bit products
// widened to 32 bits (mullo/mulhi), each shifted by 8 before it is added, as
// the inner filters do. 32-bit samples use the portable sums.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#include "arb/arb_wing_filter.h"
#include "kernel/sample_width.h"
#include "kernel/x86/sse2_lanes.h"

namespace roduvivir {

struct Sse2ArbSum {
    template <class W, unsigned HC>
    static void wings(const int16_t *left, uint32_t nl, const int16_t *right, uint32_t nr,
                      const typename W::Sample *at, typename W::Acc *acc) {
        if constexpr (!std::is_same_v<W, Width16>) {
            PlainArbSum::wings<W, HC>(left, nl, right, nr, at, acc);
        } else if constexpr (HC == 1) {
            __m128i a = _mm_setzero_si128();
            for (uint32_t j = 0; j < nl; j += 8) {
                const __m128i samples = sse2::reverse(sse2::load(at - j - 8));
                a = _mm_add_epi32(a, sse2::shifted_products(sse2::load(left + j), samples));
            }
            for (uint32_t j = 0; j < nr; j += 8) {
                const __m128i samples = sse2::load(at + j);
                a = _mm_add_epi32(a, sse2::shifted_products(sse2::load(right + j), samples));
            }
            acc[0] = sse2::horizontal(a);
        } else {
            // Frames are left, right pairs; each coefficient serves both lanes.
            __m128i a = _mm_setzero_si128();
            for (uint32_t j = 0; j < nl; j += 4) {
                const __m128i frames = sse2::reverse_frames(sse2::load(at - 2 * (j + 4)));
                a = _mm_add_epi32(a, sse2::shifted_products(doubled(left + j), frames));
            }
            for (uint32_t j = 0; j < nr; j += 4) {
                const __m128i frames = sse2::load(at + 2 * j);
                a = _mm_add_epi32(a, sse2::shifted_products(doubled(right + j), frames));
            }
            sse2::frame_sums(a, acc);
        }
    }

private:
    // Four coefficients, each repeated for the two samples of its frame.
    static __m128i doubled(const int16_t *c) {
        const __m128i four = sse2::load4(c);
        return _mm_unpacklo_epi16(four, four);
    }
};

}  // namespace roduvivir
