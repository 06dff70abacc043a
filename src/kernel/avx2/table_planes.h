// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The AVX2 steps of the history planes (fast/history_planes.h): 16-bit
// stereo split by channel, as the 16-bit sums pair each channel's samples
// with the coefficients; 32-bit stereo frames stay interleaved (vpmuldq
// takes the left samples, and after a shift the right ones). A vector per
// step, two when split.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "kernel/avx2/lanes.h"

namespace roduvivir {

struct Avx2TablePlanes {
    template <class S>
    static constexpr bool kSplitStereo = sizeof(S) == 2;
    template <class S, unsigned HC>
    static constexpr uint32_t kStepFrames = 32 / sizeof(S) / (HC == 2 && !kSplitStereo<S> ? 2 : 1);

    template <unsigned HC, class S>
    RODUVIVIR_AVX2 static void reverse_step(const S *src, S *dst) {
        if constexpr (HC == 1) {
            avx2::store(dst, avx2::reverse_samples<S>(avx2::load(src)));
        } else {
            avx2::store(dst, avx2::reverse_frames<S>(avx2::load(src)));
        }
    }
    // Two vectors of frames, by channel.
    template <class S>
    RODUVIVIR_AVX2 static void split_step(const S *src, S *left, S *right) {
        split<S>(avx2::load(src), avx2::load(src + kStepFrames<S, 2>), left, right);
    }
    template <class S>
    RODUVIVIR_AVX2 static void reverse_split_step(const S *src, S *left, S *right) {
        split<S>(avx2::reverse_frames<S>(avx2::load(src + kStepFrames<S, 2>)),
                 avx2::reverse_frames<S>(avx2::load(src)), left, right);
    }

private:
    // The stereo frames of two vectors (a: the first) to their left and
    // right samples.
    template <class S>
    RODUVIVIR_AVX2 static void split(__m256i a, __m256i b, S *left, S *right) {
        // Each to [left | right].
        if constexpr (sizeof(S) == 2) {
            const __m256i evens_first = _mm256_setr_epi8(
                0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15,
                0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
            a = _mm256_shuffle_epi8(a, evens_first);
            b = _mm256_shuffle_epi8(b, evens_first);
        } else {
            a = _mm256_shuffle_epi32(a, 0xD8);
            b = _mm256_shuffle_epi32(b, 0xD8);
        }
        a = _mm256_permute4x64_epi64(a, 0xD8);
        b = _mm256_permute4x64_epi64(b, 0xD8);
        avx2::store(left, _mm256_permute2x128_si256(a, b, 0x20));
        avx2::store(right, _mm256_permute2x128_si256(a, b, 0x31));
    }
};

}  // namespace roduvivir
