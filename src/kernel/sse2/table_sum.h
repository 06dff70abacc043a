// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// SSE2 sums for the 16-bit table kernel (SSE2 is the x86-64 baseline, so no
// run-time choice is needed). The past and the reversed future samples are
// interleaved with their coefficients so that pmaddwd forms exactly the
// two-product sum of each pair, which is then shifted by 8 before it is
// added, as the reference does. 32-bit samples use a portable loop. The sums
// accumulate; the caller adds any tail taps and finishes.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

#include "kernel/sample_width.h"
#include "kernel/sse2/lanes.h"
#include "kernel/sse2/table_step.h"

namespace roduvivir {

struct Sse2TableSum {
    // No block form: the filter serves one frame at a time.
    template <class W, unsigned HC>
    static constexpr unsigned kBlockFrames = 0;
    static constexpr bool kBlockTails = false;

    // Sums taps k < n (n a multiple of 8) into acc per channel; coefficients
    // at k >= taps are zero. past: the first of the ascending samples; top:
    // the last, read downward.
    template <class W, unsigned HC>
    static void sum(uint32_t n, uint32_t taps, const int16_t *cp, const int16_t *cf,
                    const typename W::Sample *past, const typename W::Sample *top,
                    typename W::Acc *acc) {
        if constexpr (!std::is_same_v<W, Width16>) {
            const uint32_t m = n < taps ? n : taps;
            for (unsigned ch = 0; ch < HC; ++ch) {
                acc[ch] = 0;
                for (uint32_t k = 0; k < m; ++k) {
                    acc[ch] += W::table_pair(cp[k], past[k * HC + ch], cf[k],
                                             top[ch - static_cast<int64_t>(k * HC)]);
                }
            }
        } else if constexpr (HC == 1) {
            acc[0] = mono(cp, cf, n, past, top);
        } else {
            stereo(cp, cf, n, past, top, acc);
        }
    }

private:
    // past: the first of the ascending samples; top: the last sample, read
    // downward. Eight taps per step.
    static int32_t mono(const int16_t *cp, const int16_t *cf, uint32_t padded,
                        const int16_t *past, const int16_t *top) {
        __m128i acc = _mm_setzero_si128();
        for (uint32_t k = 0; k < padded; k += 8) {
            acc = sse2::table_mono_step(acc, cp, cf, k, past, top);
        }
        return sse2::horizontal(acc);
    }

    // Interleaved stereo frames, four taps per half step; each coefficient
    // pair is repeated so that the lanes alternate left, right.
    static void stereo(const int16_t *cp, const int16_t *cf, uint32_t padded,
                       const int16_t *past, const int16_t *top, int32_t *lr) {
        __m128i acc = _mm_setzero_si128();
        for (uint32_t k = 0; k < padded; k += 8) {
            const __m128i a = sse2::load(cp + k);
            const __m128i b = sse2::load(cf + k);
            const __m128i pairs[2] = {_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b)};
            for (uint32_t half = 0; half < 2; ++half) {
                const uint32_t j = k + 4 * half;
                const __m128i f = sse2::reverse_frames(sse2::load(top - 2 * (j + 3)));
                const __m128i s = sse2::load(past + 2 * j);
                const __m128i c = pairs[half];
                acc = _mm_add_epi32(
                    acc, sse2::pair_sums(_mm_unpacklo_epi16(s, f), _mm_unpacklo_epi32(c, c)));
                acc = _mm_add_epi32(
                    acc, sse2::pair_sums(_mm_unpackhi_epi16(s, f), _mm_unpackhi_epi32(c, c)));
            }
        }
        sse2::frame_sums(acc, lr);
    }
};

}  // namespace roduvivir
