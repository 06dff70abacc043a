// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// AVX2 frame filter over the pair table, for cut-off scales other than 32768
// (downsampling), where a wing's table indices are q0 + j * scale apart and
// not contiguous. Eight taps at a time: one 32-bit load fetches h and dh of
// each, one multiply-add of (h, dh) with (128, q & 127) forms 128 h plus the
// difference product, whose arithmetic shift by 7 is exactly the inner
// filter's h + ((frac * dh) >> 7); lanes past the wing's end are masked to
// zero. The left wing's lanes run backward through the taps so that its
// samples are loaded ascending. The products are those of the inner filters:
// 16-bit samples, 32-bit products each shifted by 8; 32-bit samples, 64-bit
// products.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "arb/arb_vector_tables.h"
#include "arb/derived_table.h"
#include "kernel/avx2/dot32.h"
#include "kernel/avx2/lanes.h"
#include "kernel/sample_width.h"
#include "kernel/sse2/lanes.h"

namespace roduvivir {

struct Avx2PairFilter {
    template <class W, unsigned HC>
    RODUVIVIR_AVX2 static void frame(const int16_t *, const int16_t *,
                                     const typename W::Sample *x, uint32_t k, uint32_t f,
                                     uint32_t scale, typename W::Acc *acc) {
        const typename W::Sample *at = x + static_cast<uint64_t>(k) * HC;
        Sums<W> sums;
        sums.clear();
        wing<W, HC, true>(sums, (f * scale) >> 15, scale, kHalfFilterPoints, at);
        wing<W, HC, false>(sums, ((32768 - f) * scale) >> 15, scale, kHalfFilterPoints - 1, at);
        sums.finish(acc, HC);
    }

private:
    template <class W>
    struct Sums;

    // 32-bit lanes per channel (the 16-bit kernel's accumulator width).
    template <class W>
        requires std::is_same_v<W, Width16>
    struct Sums<W> {
        __m256i ch[2];
        RODUVIVIR_AVX2 void clear() { ch[0] = ch[1] = _mm256_setzero_si256(); }
        RODUVIVIR_AVX2 void add(unsigned c, __m256i cf, __m256i s) {
            ch[c] = _mm256_add_epi32(ch[c], _mm256_srai_epi32(_mm256_mullo_epi32(cf, s), 8));
        }
        RODUVIVIR_AVX2 void finish(int32_t *acc, unsigned hc) {
            for (unsigned c = 0; c < hc; ++c) acc[c] = avx2::horizontal(ch[c]);
        }
    };

    // 64-bit lanes; the sum does not depend on how the products are split.
    template <class W>
        requires std::is_same_v<W, Width32>
    struct Sums<W> {
        avx2::Lanes lanes;
        RODUVIVIR_AVX2 void clear() { lanes = avx2::zero(); }
        // The products of the even 32-bit lanes of cf and s.
        RODUVIVIR_AVX2 void add_even(unsigned c, __m256i cf, __m256i s) {
            lanes.ch[c] = _mm256_add_epi64(lanes.ch[c], _mm256_mul_epi32(cf, s));
        }
        RODUVIVIR_AVX2 void finish(int64_t *acc, unsigned hc) {
            if (hc == 1) {
                avx2::finish<1>(lanes, acc);
            } else {
                avx2::finish<2>(lanes, acc);
            }
        }
    };

    // Adds one wing: taps j = 0, 1, ... at distances q0 + j * scale while the
    // index is below limit. Left: tap j weights frame -1 - j; right: frame j.
    template <class W, unsigned HC, bool Left>
    RODUVIVIR_AVX2 static void wing(Sums<W> &sums, uint32_t q0, uint32_t scale, uint32_t limit,
                                    const typename W::Sample *at) {
        const uint32_t end = limit << 7;
        const __m256i lane = Left ? _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)
                                  : _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        __m256i q = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(q0)),
                                     _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int32_t>(scale))));
        const __m256i q_step = _mm256_set1_epi32(static_cast<int32_t>(8 * scale));
        const __m256i endv = _mm256_set1_epi32(static_cast<int32_t>(end));
        const __m256i low = _mm256_set1_epi32(127);
        const __m256i unit = _mm256_set1_epi32(128);
        const int *pairs = reinterpret_cast<const int *>(kArbPairTable);
        for (uint32_t j = 0, qj = q0; qj < end; j += 8, qj += 8 * scale) {
            // Eight scalar loads: faster than vpgatherdd on the processors measured.
            int32_t e8[8];
            for (uint32_t t = 0, qt = qj; t < 8; ++t, qt += scale) e8[Left ? 7 - t : t] = pairs[qt >> 7];
            const __m256i e = avx2::load(e8);
            const __m256i mult =
                _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(q, low), 16), unit);
            __m256i cf = _mm256_srai_epi32(_mm256_madd_epi16(e, mult), 7);
            cf = _mm256_and_si256(cf, _mm256_cmpgt_epi32(endv, q));
            q = _mm256_add_epi32(q, q_step);
            // First frame of the eight, in ascending order.
            const int64_t first = Left ? -8 - static_cast<int64_t>(j) : static_cast<int64_t>(j);
            const typename W::Sample *s = at + first * HC;
            if constexpr (std::is_same_v<W, Width16>) {
                if constexpr (HC == 1) {
                    sums.add(0, cf, _mm256_cvtepi16_epi32(sse2::load(s)));
                } else {
                    const __m256i v = avx2::load(s);  // one frame per 32-bit lane
                    sums.add(0, cf, _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16));
                    sums.add(1, cf, _mm256_srai_epi32(v, 16));
                }
            } else if constexpr (HC == 1) {
                const __m256i v = avx2::load(s);
                sums.add_even(0, cf, v);
                sums.add_even(1, _mm256_srli_epi64(cf, 32), _mm256_srli_epi64(v, 32));
            } else {
                // Four frames per load; each coefficient doubled onto its frame.
                const __m256i lo = _mm256_permutevar8x32_epi32(cf, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
                const __m256i hi = _mm256_permutevar8x32_epi32(cf, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
                const __m256i v0 = avx2::load(s);
                const __m256i v1 = avx2::load(s + 8);
                sums.add_even(0, lo, v0);
                sums.add_even(1, lo, _mm256_srli_epi64(v0, 32));
                sums.add_even(0, hi, v1);
                sums.add_even(1, hi, _mm256_srli_epi64(v1, 32));
            }
        }
    }
};

}  // namespace roduvivir
