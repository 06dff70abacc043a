// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The AVX2 per-frame sums of the table kernels (a frame at a time, from the
// history itself). 16-bit: as the SSE2 sums with twice the taps per step,
// each pair's two-product sum shifted by 8 before it is added. 32-bit: exact
// 64-bit products in 64-bit lanes.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "fast/table_gather.h"
#include "kernel/avx2/dot32.h"
#include "kernel/avx2/lanes.h"
#include "kernel/sample_width.h"
#include "kernel/sse2/lanes.h"
#include "kernel/sse2/table_step.h"

namespace roduvivir {

struct Avx2TableFrames {
    // Sums taps k < n (n a multiple of 8) into acc per channel; coefficients
    // at k >= taps are zero. past: the first of the ascending samples; top:
    // the last, read downward.
    template <class W, unsigned HC>
    static void sum(uint32_t n, uint32_t taps, const int16_t *cp, const int16_t *cf,
                    const typename W::Sample *past, const typename W::Sample *top,
                    typename W::Acc *acc) {
        if constexpr (std::is_same_v<W, Width32>) {
            // Stereo steps by four frames, so it can stop at the taps rounded up to 4.
            const uint32_t n4 = n < round_up(taps, 4) ? n : round_up(taps, 4);
            sum32<HC>(HC == 1 ? n : n4, cp, cf, past, top, acc);
        } else if constexpr (HC == 1) {
            acc[0] = mono16(cp, cf, n, past, top);
        } else {
            stereo16(cp, cf, n, past, top, acc);
        }
    }

private:
    // Sixteen taps per step; a last group of eight takes the SSE2 step.
    RODUVIVIR_AVX2 static int32_t mono16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                         const int16_t *past, const int16_t *top) {
        __m256i acc = _mm256_setzero_si256();
        uint32_t k = 0;
        for (; k + 16 <= padded; k += 16) {
            const __m256i f = avx2::reverse_samples<int16_t>(avx2::load(top - k - 15));
            const __m256i s = avx2::load(past + k);
            const __m256i a = avx2::load(cp + k);
            const __m256i b = avx2::load(cf + k);
            acc = _mm256_add_epi32(acc, avx2::pair_sums(_mm256_unpacklo_epi16(s, f),
                                                        _mm256_unpacklo_epi16(a, b)));
            acc = _mm256_add_epi32(acc, avx2::pair_sums(_mm256_unpackhi_epi16(s, f),
                                                        _mm256_unpackhi_epi16(a, b)));
        }
        __m128i half = avx2::fold(acc);
        if (k < padded) half = sse2::table_mono_step(half, cp, cf, k, past, top);
        return sse2::horizontal(half);
    }

    // Eight interleaved frames per step: taps 0-3 in the low 128-bit lane,
    // 4-7 in the high one, each coefficient pair repeated for left and right.
    RODUVIVIR_AVX2 static void stereo16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                        const int16_t *past, const int16_t *top, int32_t *lr) {
        __m256i acc = _mm256_setzero_si256();
        for (uint32_t k = 0; k < padded; k += 8) {
            const __m128i a = sse2::load(cp + k);
            const __m128i b = sse2::load(cf + k);
            const __m256i c = _mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b));
            const __m256i s = avx2::load(past + 2 * k);
            const __m256i f = avx2::reverse_frames<int16_t>(avx2::load(top - 2 * (k + 7)));
            acc = _mm256_add_epi32(acc, avx2::pair_sums(_mm256_unpacklo_epi16(s, f),
                                                        _mm256_unpacklo_epi32(c, c)));
            acc = _mm256_add_epi32(acc, avx2::pair_sums(_mm256_unpackhi_epi16(s, f),
                                                        _mm256_unpackhi_epi32(c, c)));
        }
        sse2::frame_sums(avx2::fold(acc), lr);
    }

    // past: the first of the ascending samples; top: the last, read downward.
    template <unsigned HC>
    RODUVIVIR_AVX2 static void sum32(uint32_t n, const int16_t *cp, const int16_t *cf,
                                     const int32_t *past, const int32_t *top, int64_t *out) {
        avx2::Lanes acc = avx2::zero();
        avx2::dot<HC, false>(acc, cp, past, n);
        avx2::dot<HC, true>(acc, cf, top, n);
        avx2::finish<HC>(acc, out);
    }
};

}  // namespace roduvivir
