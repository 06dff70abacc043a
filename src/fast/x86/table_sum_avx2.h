// AVX2 sums for the table kernels. 16-bit: as the SSE2 sums, with twice the
// taps per step (vpmaddwd forms each pair's two-product sum, shifted by 8
// before it is added). 32-bit: exact 64-bit products in 64-bit lanes.
#pragma once

#include <cstdint>
#include <type_traits>

#include "fast/table_gather.h"
#include "fast/x86/table_sum_sse2.h"
#include "interface/sample_width.h"
#include "interface/x86/dot32_avx2.h"

namespace roduvivir {

struct Avx2TableSum {
    // As Sse2TableSum::sum.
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
    RODUVIVIR_AVX2 static __m256i load16(const int16_t *p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    RODUVIVIR_AVX2 static __m256i pair_sums(__m256i samples, __m256i coefs) {
        return _mm256_srai_epi32(_mm256_madd_epi16(samples, coefs), 8);
    }

    // Sixteen taps per step; a last group of eight takes the SSE2 step.
    RODUVIVIR_AVX2 static int32_t mono16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                         const int16_t *past, const int16_t *top) {
        const __m256i reverse_words = _mm256_setr_epi8(
            14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,
            14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
        __m256i acc = _mm256_setzero_si256();
        uint32_t k = 0;
        for (; k + 16 <= padded; k += 16) {
            const __m256i f = _mm256_shuffle_epi8(
                _mm256_permute4x64_epi64(load16(top - k - 15), 0x4E), reverse_words);
            const __m256i s = load16(past + k);
            const __m256i a = load16(cp + k);
            const __m256i b = load16(cf + k);
            acc = _mm256_add_epi32(acc, pair_sums(_mm256_unpacklo_epi16(s, f),
                                                  _mm256_unpacklo_epi16(a, b)));
            acc = _mm256_add_epi32(acc, pair_sums(_mm256_unpackhi_epi16(s, f),
                                                  _mm256_unpackhi_epi16(a, b)));
        }
        __m128i half = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        if (k < padded) half = Sse2TableSum::mono_step(half, cp, cf, k, past, top);
        return Sse2TableSum::horizontal(half);
    }

    // Eight interleaved frames per step: taps 0-3 in the low 128-bit lane,
    // 4-7 in the high one, each coefficient pair repeated for left and right.
    RODUVIVIR_AVX2 static void stereo16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                        const int16_t *past, const int16_t *top, int32_t *lr) {
        const __m256i reverse_frames = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
        __m256i acc = _mm256_setzero_si256();
        for (uint32_t k = 0; k < padded; k += 8) {
            const __m128i a = Sse2TableSum::load(cp + k);
            const __m128i b = Sse2TableSum::load(cf + k);
            const __m256i c = _mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b));
            const __m256i s = load16(past + 2 * k);
            const __m256i f = _mm256_permutevar8x32_epi32(load16(top - 2 * (k + 7)), reverse_frames);
            acc = _mm256_add_epi32(acc, pair_sums(_mm256_unpacklo_epi16(s, f),
                                                  _mm256_unpacklo_epi32(c, c)));
            acc = _mm256_add_epi32(acc, pair_sums(_mm256_unpackhi_epi16(s, f),
                                                  _mm256_unpackhi_epi32(c, c)));
        }
        __m128i half = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
        lr[0] = _mm_cvtsi128_si32(half);
        lr[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(half, 0x55));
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
