// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The AVX2 steps that lay out rows for the 16-bit block form: the tails of
// rows (PhaseRows::build_tails()) and the rows of interleaved pairs that
// streams with few phases read.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "kernel/avx2/lanes.h"
#include "kernel/sample_width.h"
#include "kernel/sse2/lanes.h"

namespace roduvivir {

struct Avx2TableRows {
    // 16-bit streams with few phases read rows of interleave(); 32-bit ones
    // widen the rows as they read them.
    template <class W>
    static constexpr uint32_t kPairedValues = std::is_same_v<W, Width16> ? 2 : 0;

    // Tails of rows: eight rows per step, the taps loaded across the rows
    // (the even entries for phases two apart) and transposed.
    static constexpr uint32_t kTailStepRows = 8;
    template <uint32_t G>
    RODUVIVIR_AVX2 static void tails_step(const int16_t *src, uint32_t q, uint32_t tail,
                                          int16_t *dst) {
        const __m128i evens = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 0, 1, 4, 5, 8, 9, 12, 13);
        __m128i v[4];
        for (uint32_t i = 0; i < 4; ++i) {
            const int16_t *p = src + uint64_t{i} * q;
            if (i >= tail) {
                v[i] = _mm_setzero_si128();
            } else if constexpr (G == 1) {
                v[i] = sse2::load(p);
            } else {
                v[i] = _mm_unpacklo_epi64(_mm_shuffle_epi8(sse2::load(p), evens),
                                          _mm_shuffle_epi8(sse2::load(p + 8), evens));
            }
        }
        const __m128i ab_lo = _mm_unpacklo_epi16(v[0], v[1]),
                      ab_hi = _mm_unpackhi_epi16(v[0], v[1]);
        const __m128i cd_lo = _mm_unpacklo_epi16(v[2], v[3]),
                      cd_hi = _mm_unpackhi_epi16(v[2], v[3]);
        sse2::store(dst, _mm_unpacklo_epi32(ab_lo, cd_lo));
        sse2::store(dst + 8, _mm_unpackhi_epi32(ab_lo, cd_lo));
        sse2::store(dst + 16, _mm_unpacklo_epi32(ab_hi, cd_hi));
        sse2::store(dst + 24, _mm_unpackhi_epi32(ab_hi, cd_hi));
    }

    // The row of interleaved pairs frame_lanes reads when Paired, from the
    // rows of the two sides (n a multiple of 8; lanes from `taps` on zero):
    // per group of 16 taps the pairs of taps 0-3 and 8-11, then of 4-7 and
    // 12-15; per last group of 8 those of taps 0-3, then 4-7.
    template <class W>
    RODUVIVIR_AVX2 static void interleave(uint32_t n, uint32_t taps, const int16_t *cp,
                                          const int16_t *cf, int16_t *out) {
        const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m256i end = _mm256_set1_epi16(static_cast<int16_t>(taps));
        uint32_t k = 0;
        for (; k + 16 <= n; k += 16) {
            const __m256i keep =
                _mm256_cmpgt_epi16(end, _mm256_add_epi16(lanes, _mm256_set1_epi16(static_cast<int16_t>(k))));
            const __m256i a = _mm256_and_si256(avx2::load(cp + k), keep);
            const __m256i b = _mm256_and_si256(avx2::load(cf + k), keep);
            avx2::store(out + 2 * k, _mm256_unpacklo_epi16(a, b));
            avx2::store(out + 2 * k + 16, _mm256_unpackhi_epi16(a, b));
        }
        for (; k < n; k += 8) {
            const __m128i keep = _mm_cmpgt_epi16(
                _mm256_castsi256_si128(end),
                _mm_add_epi16(_mm256_castsi256_si128(lanes), _mm_set1_epi16(static_cast<int16_t>(k))));
            const __m128i a = _mm_and_si128(sse2::load(cp + k), keep);
            const __m128i b = _mm_and_si128(sse2::load(cf + k), keep);
            sse2::store(out + 2 * k, _mm_unpacklo_epi16(a, b));
            sse2::store(out + 2 * k + 8, _mm_unpackhi_epi16(a, b));
        }
    }
};

}  // namespace roduvivir
