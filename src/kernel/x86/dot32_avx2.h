// AVX2 dot products of 16-bit coefficients with 32-bit samples, in 64-bit
// lanes. The 32-bit kernels add unshifted products, so the lane split and the
// order of the additions do not change the sum. vpmuldq multiplies the low
// 32 bits of each 64-bit lane, which for interleaved stereo frames is the
// left sample and, after a 32-bit shift, the right one.
//
// Only functions compiled for AVX2 use these (target attribute, no -mavx2
// for the file), so nothing AVX2 can leak into code that runs without it.
#pragma once

#include <immintrin.h>

#include <cstdint>

#define RODUVIVIR_AVX2 __attribute__((target("avx2")))

namespace roduvivir::avx2 {

struct Lanes {
    __m256i ch[2];  // 64-bit partial sums per channel
};

RODUVIVIR_AVX2 inline __m256i load8(const int32_t *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
RODUVIVIR_AVX2 inline __m256i reverse_words(__m256i v) {
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}
RODUVIVIR_AVX2 inline __m256i reverse_frames(__m256i v) {
    return _mm256_permute4x64_epi64(v, 0x1B);
}

// Adds c[j] * x[j] for 8 mono samples x[0..7] (or, with Reverse, for the
// samples x[0], x[-1], ..., x[-7]).
template <bool Reverse>
RODUVIVIR_AVX2 inline void mono8(Lanes &acc, const int16_t *c, const int32_t *x) {
    __m256i s = Reverse ? reverse_words(load8(x - 7)) : load8(x);
    const __m256i k = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(c)));
    acc.ch[0] = _mm256_add_epi64(acc.ch[0], _mm256_mul_epi32(s, k));
    acc.ch[1] = _mm256_add_epi64(acc.ch[1], _mm256_mul_epi32(_mm256_srli_epi64(s, 32),
                                                             _mm256_srli_epi64(k, 32)));
}

// Adds c[j] * frame j for 4 interleaved stereo frames from x (or, with
// Reverse, for the frames at x, x - 2, x - 4, x - 6).
template <bool Reverse>
RODUVIVIR_AVX2 inline void stereo4(Lanes &acc, const int16_t *c, const int32_t *x) {
    const __m256i s = Reverse ? reverse_frames(load8(x - 6)) : load8(x);
    const __m256i k = _mm256_cvtepi16_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(c)));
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

RODUVIVIR_AVX2 inline int64_t horizontal(__m256i v) {
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_cvtsi128_si64(s) + _mm_extract_epi64(s, 1);
}

// The per-channel sums: mono folds both lane sets into channel 0.
template <unsigned HC>
RODUVIVIR_AVX2 inline void finish(const Lanes &acc, int64_t *out) {
    if constexpr (HC == 1) {
        out[0] = horizontal(_mm256_add_epi64(acc.ch[0], acc.ch[1]));
    } else {
        out[0] = horizontal(acc.ch[0]);
        out[1] = horizontal(acc.ch[1]);
    }
}

RODUVIVIR_AVX2 inline Lanes zero() { return {{_mm256_setzero_si256(), _mm256_setzero_si256()}}; }

}  // namespace roduvivir::avx2
