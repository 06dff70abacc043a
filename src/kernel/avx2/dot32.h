// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// AVX2 dot products of 16-bit coefficients with 32-bit samples, in 64-bit
// lanes. The 32-bit kernels add unshifted products, so the lane split and the
// order of the additions do not change the sum. vpmuldq multiplies the low
// 32 bits of each 64-bit lane, which for interleaved stereo frames is the
// left sample and, after a 32-bit shift, the right one.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "kernel/avx2/lanes.h"

namespace roduvivir::avx2 {

struct Lanes {
    __m256i ch[2];  // 64-bit partial sums per channel
};

// Adds c[j] * x[j] for 8 mono samples x[0..7] (or, with Reverse, for the
// samples x[0], x[-1], ..., x[-7]).
template <bool Reverse>
RODUVIVIR_AVX2 inline void mono8(Lanes &acc, const int16_t *c, const int32_t *x) {
    __m256i s = Reverse ? reverse_samples<int32_t>(load(x - 7)) : load(x);
    const __m256i k = _mm256_cvtepi16_epi32(sse2::load(c));
    acc.ch[0] = _mm256_add_epi64(acc.ch[0], _mm256_mul_epi32(s, k));
    acc.ch[1] = _mm256_add_epi64(acc.ch[1], _mm256_mul_epi32(_mm256_srli_epi64(s, 32),
                                                             _mm256_srli_epi64(k, 32)));
}

// Adds c[j] * frame j for 4 interleaved stereo frames from x (or, with
// Reverse, for the frames at x, x - 2, x - 4, x - 6).
template <bool Reverse>
RODUVIVIR_AVX2 inline void stereo4(Lanes &acc, const int16_t *c, const int32_t *x) {
    const __m256i s = Reverse ? reverse_frames<int32_t>(load(x - 6)) : load(x);
    const __m256i k = _mm256_cvtepi16_epi64(sse2::load4(c));
    acc.ch[0] = _mm256_add_epi64(acc.ch[0], _mm256_mul_epi32(s, k));
    acc.ch[1] = _mm256_add_epi64(acc.ch[1], _mm256_mul_epi32(_mm256_srli_epi64(s, 32), k));
}

// Adds sum_j c[j] * frame(x + j) (Reverse: frame(x - j)) for j < n, n a
// multiple of 8 (mono) or 4 (stereo).
template <unsigned HC, bool Reverse>
RODUVIVIR_AVX2 inline void dot(Lanes &acc, const int16_t *c, const int32_t *x, uint32_t n) {
    constexpr int64_t dir = Reverse ? -1 : 1;
    if constexpr (HC == 1) {
        for (uint32_t j = 0; j < n; j += 8) mono8<Reverse>(acc, c + j, x + dir * j);
    } else {
        for (uint32_t j = 0; j < n; j += 4) stereo4<Reverse>(acc, c + j, x + dir * 2 * j);
    }
}

// The per-channel sums: mono folds both lane sets into channel 0.
template <unsigned HC>
RODUVIVIR_AVX2 inline void finish(const Lanes &acc, int64_t *out) {
    if constexpr (HC == 1) {
        out[0] = horizontal64(_mm256_add_epi64(acc.ch[0], acc.ch[1]));
    } else {
        out[0] = horizontal64(acc.ch[0]);
        out[1] = horizontal64(acc.ch[1]);
    }
}

RODUVIVIR_AVX2 inline Lanes zero() { return {{_mm256_setzero_si256(), _mm256_setzero_si256()}}; }

}  // namespace roduvivir::avx2
