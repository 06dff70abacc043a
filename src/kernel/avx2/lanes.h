// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Lane idioms the AVX2 kernels share.
//
// Only functions compiled for AVX2 use these (target attribute, no -mavx2
// for the file), so nothing AVX2 can leak into code that runs without it.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "kernel/avx2/isa.h"
#include "kernel/sse2/lanes.h"

namespace roduvivir::avx2 {

template <class T>
RODUVIVIR_AVX2 inline __m256i load(const T *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
template <class T>
RODUVIVIR_AVX2 inline void store(T *p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}

// The samples S (16 or 32 bits) of a vector in reverse order.
template <class S>
RODUVIVIR_AVX2 inline __m256i reverse_samples(__m256i v) {
    if constexpr (sizeof(S) == 2) {
        const __m256i reverse = _mm256_setr_epi8(
            14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,
            14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
        return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0x4E), reverse);
    } else {
        return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    }
}
// The stereo frames of samples S of a vector in reverse order.
template <class S>
RODUVIVIR_AVX2 inline __m256i reverse_frames(__m256i v) {
    if constexpr (sizeof(S) == 2) {
        return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    } else {
        return _mm256_permute4x64_epi64(v, 0x1B);
    }
}

// The 16-bit lanes of b where those of x are negative, else those of a.
RODUVIVIR_AVX2 inline __m256i select_negative16(__m256i x, __m256i a, __m256i b) {
#if defined(__GNUC__) && !defined(__clang__)
    // GCC folds a byte blend under a 16-bit compare's mask into a second,
    // byte-wise compare of the mask; a 16-bit select needs the one compare.
    using V = short __attribute__((vector_size(32)));
    return reinterpret_cast<__m256i>(reinterpret_cast<V>(x) < 0 ? reinterpret_cast<V>(b)
                                                                   : reinterpret_cast<V>(a));
#else
    return _mm256_blendv_epi8(a, b, _mm256_srai_epi16(x, 15));
#endif
}

// As sse2::pair_sums, sixteen lanes.
RODUVIVIR_AVX2 inline __m256i pair_sums(__m256i samples, __m256i coefs) {
    return _mm256_srai_epi32(_mm256_madd_epi16(samples, coefs), 8);
}
// As sse2::shifted_products: sixteen products into eight lanes.
RODUVIVIR_AVX2 inline __m256i shifted_products(__m256i c, __m256i s) {
    const __m256i lo = _mm256_mullo_epi16(c, s);
    const __m256i hi = _mm256_mulhi_epi16(c, s);
    return _mm256_add_epi32(_mm256_srai_epi32(_mm256_unpacklo_epi16(lo, hi), 8),
                            _mm256_srai_epi32(_mm256_unpackhi_epi16(lo, hi), 8));
}
// As sse2::interpolate, sixteen lanes.
RODUVIVIR_AVX2 inline __m256i interpolate(__m256i b, __m256i d, __m256i r) {
    const __m256i lo = _mm256_mullo_epi16(r, d);
    const __m256i hi = _mm256_mulhi_epi16(r, d);
    return _mm256_add_epi16(b, _mm256_or_si256(_mm256_srli_epi16(lo, 7), _mm256_slli_epi16(hi, 9)));
}

// The 32-bit lanes of both 128-bit halves added.
RODUVIVIR_AVX2 inline __m128i fold(__m256i v) {
    return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
// The sum of the eight 32-bit lanes.
RODUVIVIR_AVX2 inline int32_t horizontal(__m256i v) { return sse2::horizontal(fold(v)); }
// The sum of the four 64-bit lanes.
RODUVIVIR_AVX2 inline int64_t horizontal64(__m256i v) {
    const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_cvtsi128_si64(s) + _mm_extract_epi64(s, 1);
}

}  // namespace roduvivir::avx2
