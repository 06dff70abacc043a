// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The SSE2 mono step of the 16-bit table sums, which the AVX2 sums also take
// for a last group of eight taps.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "kernel/sse2/lanes.h"

namespace roduvivir::sse2 {

// acc plus eight mono taps from k: the past samples ascending from past + k,
// paired with the future ones read downward from top - k.
inline __m128i table_mono_step(__m128i acc, const int16_t *cp, const int16_t *cf, uint32_t k,
                               const int16_t *past, const int16_t *top) {
    const __m128i f = reverse(load(top - k - 7));
    const __m128i s = load(past + k);
    const __m128i a = load(cp + k);
    const __m128i b = load(cf + k);
    acc = _mm_add_epi32(acc, pair_sums(_mm_unpacklo_epi16(s, f), _mm_unpacklo_epi16(a, b)));
    return _mm_add_epi32(acc, pair_sums(_mm_unpackhi_epi16(s, f), _mm_unpackhi_epi16(a, b)));
}

}  // namespace roduvivir::sse2
