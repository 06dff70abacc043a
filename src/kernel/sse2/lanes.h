// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Lane idioms the SSE2 kernels share. SSE2 is the x86-64 baseline, so these
// need no target attribute, and AVX2 functions may use them too.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace roduvivir::sse2 {

// Eight 16-bit values (or four 32-bit ones), unaligned.
template <class T>
inline __m128i load(const T *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
template <class T>
inline __m128i load_aligned(const T *p) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(p));
}
template <class T>
inline void store(T *p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}
// Four 16-bit values, in the low half.
inline __m128i load4(const int16_t *p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
}

// Four 16-bit values, each repeated (a coefficient for both samples of a
// stereo frame).
inline __m128i doubled(const int16_t *p) {
    const __m128i four = load4(p);
    return _mm_unpacklo_epi16(four, four);
}

// The eight 16-bit samples of a vector in reverse order.
inline __m128i reverse(__m128i v) {
    v = _mm_shufflelo_epi16(v, 0x1B);
    v = _mm_shufflehi_epi16(v, 0x1B);
    return _mm_shuffle_epi32(v, 0x4E);
}
// The four 32-bit lanes (four 16-bit stereo frames) in reverse order.
inline __m128i reverse_frames(__m128i v) { return _mm_shuffle_epi32(v, 0x1B); }

// All ones in the first `lanes` (0 to 8) 16-bit lanes, zero in the rest.
inline __m128i first_lanes(uint32_t lanes) {
    alignas(16) static constexpr int16_t kOnesThenZeros[16] = {-1, -1, -1, -1, -1, -1, -1, -1};
    return load(kOnesThenZeros + 8 - lanes);
}

// The sums of the two products of each pair of 16-bit lanes, each sum
// shifted by 8 (pmaddwd forms it exactly).
inline __m128i pair_sums(__m128i samples, __m128i coefs) {
    return _mm_srai_epi32(_mm_madd_epi16(samples, coefs), 8);
}
// Eight 16-bit products, each shifted by 8 before it is added, summed into
// four lanes (a lane's parity is its products' parity).
inline __m128i shifted_products(__m128i c, __m128i s) {
    const __m128i lo = _mm_mullo_epi16(c, s);
    const __m128i hi = _mm_mulhi_epi16(c, s);
    return _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 8),
                         _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 8));
}

// b + ((r * d) >> 7) in eight 16-bit lanes for r from 0 to 127, the 32-bit
// product taken from its mullo/mulhi halves (the shifted product fits 16
// bits, being at most |d|).
inline __m128i interpolate(__m128i b, __m128i d, __m128i r) {
    const __m128i lo = _mm_mullo_epi16(r, d);
    const __m128i hi = _mm_mulhi_epi16(r, d);
    return _mm_add_epi16(b, _mm_or_si128(_mm_srli_epi16(lo, 7), _mm_slli_epi16(hi, 9)));
}

// The sum of the four 32-bit lanes.
inline int32_t horizontal(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
    return _mm_cvtsi128_si32(v);
}
// The sums of the even and of the odd 32-bit lanes (left and right of
// interleaved stereo).
inline void frame_sums(__m128i v, int32_t *lr) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
    lr[0] = _mm_cvtsi128_si32(v);
    lr[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 0x55));
}

}  // namespace roduvivir::sse2
