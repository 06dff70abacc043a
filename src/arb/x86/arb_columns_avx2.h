// AVX2 frame filter over the column table. 16-bit samples: the coefficients
// are formed 16 lanes at a time and multiplied with the window at once, each
// 32-bit product (mullo/mulhi) shifted by 8 before it is added, as the inner
// filters do; for stereo each coefficient is doubled to meet its frame's two
// interleaved samples. 32-bit samples keep the generic column filter.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "arb/arb_column_filter.h"
#include "arb/arb_vector_tables.h"
#include "arb/x86/arb_columns_sse2.h"
#include "arb/x86/arb_sum_avx2.h"
#include "kernel/sample_width.h"
#include "kernel/x86/dot32_avx2.h"

namespace roduvivir {

struct Avx2ColumnFilter {
    template <class W, unsigned HC>
    static void frame(const int16_t *h, const int16_t *dh, const typename W::Sample *x,
                      uint32_t k, uint32_t f, uint32_t scale, typename W::Acc *acc) {
        if constexpr (std::is_same_v<W, Width16>) {
            frame16<HC>(x + static_cast<uint64_t>(k - kColumnPastLanes) * HC, f, acc);
        } else {
            ColumnArbFilter<Sse2ColumnForm, Avx2ArbSum>::frame<W, HC>(h, dh, x, k, f, scale, acc);
        }
    }

private:
    RODUVIVIR_AVX2 static __m256i load(const int16_t *p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    RODUVIVIR_AVX2 static __m128i load128(const int16_t *p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    }
    // b + ((r * d) >> 7), as Sse2ColumnForm::form, 16 lanes.
    RODUVIVIR_AVX2 static __m256i form(const int16_t *b, const int16_t *d, __m256i r) {
        const __m256i dd = load(d);
        const __m256i lo = _mm256_mullo_epi16(r, dd);
        const __m256i hi = _mm256_mulhi_epi16(r, dd);
        return _mm256_add_epi16(load(b), _mm256_or_si256(_mm256_srli_epi16(lo, 7),
                                                         _mm256_slli_epi16(hi, 9)));
    }
    // Sixteen products, each shifted by 8, summed in pairs into eight lanes; a
    // lane's parity is its sample's parity, so interleaved channels stay apart.
    RODUVIVIR_AVX2 static __m256i taps(__m256i c, __m256i s) {
        const __m256i lo = _mm256_mullo_epi16(c, s);
        const __m256i hi = _mm256_mulhi_epi16(c, s);
        return _mm256_add_epi32(_mm256_srai_epi32(_mm256_unpacklo_epi16(lo, hi), 8),
                                _mm256_srai_epi32(_mm256_unpackhi_epi16(lo, hi), 8));
    }
    RODUVIVIR_AVX2 static __m128i fold(__m256i a) {
        return _mm_add_epi32(_mm256_castsi256_si128(a), _mm256_extracti128_si256(a, 1));
    }

    template <unsigned HC>
    RODUVIVIR_AVX2 static void frame16(const int16_t *w, uint32_t f, int32_t *acc) {
        const int16_t *row = kArbColumnTable + column_row(f) * kColumnRowEntries;
        const int16_t r = static_cast<int16_t>(f & 127);
        const __m256i rr = _mm256_set1_epi16(r);
        const __m256i c0 = form(row + column_base_offset(0), row + column_delta_offset(0), rr);
        const __m256i c1 = form(row + column_base_offset(16), row + column_delta_offset(16), rr);
        const __m128i c2 = Sse2ColumnForm::form(load128(row + column_base_offset(32)),
                                                load128(row + column_delta_offset(32)),
                                                _mm_set1_epi16(r));
        if constexpr (HC == 1) {
            const __m256i a = _mm256_add_epi32(taps(c0, load(w)), taps(c1, load(w + 16)));
            const __m128i lo = _mm_mullo_epi16(c2, load128(w + 32));
            const __m128i hi = _mm_mulhi_epi16(c2, load128(w + 32));
            __m128i s = _mm_add_epi32(fold(a), _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 8));
            s = _mm_add_epi32(s, _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 8));
            s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
            s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
            acc[0] = _mm_cvtsi128_si32(s);
        } else {
            // Frames 0-7 of a block of 16 coefficients are its first 32
            // samples: reorder the quarters so that the in-lane unpacks double
            // coefficients 0-7 and 8-15 in frame order.
            __m256i a = _mm256_setzero_si256();
            const __m256i blocks[2] = {c0, c1};
            for (int b = 0; b < 2; ++b) {
                const __m256i c = _mm256_permute4x64_epi64(blocks[b], 0xD8);
                a = _mm256_add_epi32(a, taps(_mm256_unpacklo_epi16(c, c), load(w + 32 * b)));
                a = _mm256_add_epi32(a, taps(_mm256_unpackhi_epi16(c, c), load(w + 32 * b + 16)));
            }
            const __m256i d2 = _mm256_set_m128i(_mm_unpackhi_epi16(c2, c2), _mm_unpacklo_epi16(c2, c2));
            a = _mm256_add_epi32(a, taps(d2, load(w + 64)));
            __m128i s = fold(a);
            s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
            acc[0] = _mm_cvtsi128_si32(s);
            acc[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(s, 0x55));
        }
    }
};

}  // namespace roduvivir
