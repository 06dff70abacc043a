// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// AVX2 output frames of the downsampling arbitrary-ratio kernels (cut-off
// scales below 32768), from a table of the derived filter laid out for the
// call's scale (arb_stride_table.h): a vector forms sixteen
// coefficients, a group of eight taps of each wing (or, at the scales of
// three groups, 16-bit samples, a wing's first sixteen taps), from three row
// loads. The coefficient b + ((frac * d) >> 7) is taken as the high half of
// (2 d) * (frac << 8), which is exact. Products as in the inner filters:
// 16-bit samples, 32-bit products each shifted by 8 (summed as their high
// and low halves, four frames scaled and stored together); 32-bit samples,
// 64-bit products.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

#include "arb/arb_kernel.h"
#include "arb/derived_table.h"
#include "arb/stride_layout.h"
#include "kernel/avx2/arb_stride_table.h"
#include "kernel/channel_layout.h"
#include "kernel/sample_width.h"
#include "kernel/avx2/lanes.h"
#include "kernel/avx2/dot32.h"
#include "kernel/sse2/lanes.h"

namespace roduvivir {

// Groups: the table's groups for the scales whose groups all but the last
// are unmasked (the frame's groups then unroll); 0: any scale.
template <unsigned Groups>
struct Avx2StrideBlocks {
    static bool serves(const Zelvor_Instance *inst, uint32_t out_frames, uint32_t frames_in) {
        if (!stride_call(inst, out_frames, frames_in)) return false;
        const uint32_t scale = inst->phase_count;
        const Avx2StrideShape shape(scale);
        if constexpr (Groups > 0) {
            if (shape.groups != Groups || unmasked_groups(scale, Groups) != Groups - 1) return false;
        }
        // A frame reads eight frames per group on each side of its read
        // frame; the driver keeps hist_base frames on both sides of the window.
        return inst->hist_base >= 8 * shape.groups;
    }

    template <class W, Layout L>
    struct Frames {
        static constexpr unsigned HC = history_channels<L>;
        // 16-bit samples: four frames' sums reduced, scaled and stored together.
        static constexpr unsigned kBlock = std::is_same_v<W, Width16> ? 4 : 1;
        using Sample = typename W::Sample;
        using Acc = typename W::Acc;

        explicit Frames(const Zelvor_Instance *inst)
            : x(static_cast<const Sample *>(inst->history)),
              step(static_cast<uint32_t>(inst->phase_step)),
              gain(inst->gain),
              table(inst->coef, inst->phase_count) {}

        template <unsigned N>
        RODUVIVIR_AVX2 Sample *write(ArbCursor &at, Sample *out) const {
            if constexpr (N == 1) {
                Acc acc[HC];
                frame(at.k, at.f, acc);
                at.advance(step);
                Sample y[HC];
                for (unsigned ch = 0; ch < HC; ++ch) y[ch] = W::arb_finish(acc[ch], gain);
                return put_frame<L>(out, y);
            } else {
                static_assert(N == 4 && std::is_same_v<W, Width16>);
                __m256i v[4];
                for (unsigned n = 0; n < 4; ++n) {
                    v[n] = lanes16(at.k, at.f);
                    at.advance(step);
                }
                return put_four(v, out);
            }
        }

    private:
        // Where a frame's wings start, in both halves.
        struct Starts {
            __m256i r8;    // r << 8, left then right
            __m256i room;  // the wing's limit - I: taps with D_j + e_j below it are read
            __m256i r8_left, r8_right;  // r << 8 of one wing in every lane
            const int16_t *left, *right;  // row I of group 0, per wing
        };

        RODUVIVIR_AVX2 Starts starts(uint32_t f) const {
            const uint32_t s = table.scale;
            const uint32_t ql = (f * s) >> 15;
            const uint32_t qr = ((32768 - f) * s) >> 15;
            const uint32_t il = ql >> 7, ir = qr >> 7;
            Starts w;
            // The four 16-bit values in one register, spread over the halves
            // by two byte shuffles.
            const uint64_t packed = uint64_t{(ql & 127) << 8} | uint64_t{(qr & 127) << 8} << 16 |
                                    uint64_t{kHalfFilterPoints - il} << 32 |
                                    uint64_t{kHalfFilterPoints - 1 - ir} << 48;
            const __m256i both = _mm256_broadcastq_epi64(_mm_cvtsi64_si128(static_cast<int64_t>(packed)));
            w.r8 = _mm256_shuffle_epi8(both, _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1,
                                                              2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3));
            w.room = _mm256_shuffle_epi8(both, _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5,
                                                                6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7));
            w.r8_left = _mm256_shuffle_epi8(both, _mm256_set1_epi16(0x0100));
            w.r8_right = _mm256_shuffle_epi8(both, _mm256_set1_epi16(0x0302));
            w.left = table.rows_of + il * table.shape.width;
            w.right = table.rows_of + ir * table.shape.width;
            return w;
        }

        // Rows `row` of both wings' group, the left wing's in the low half.
        RODUVIVIR_AVX2 static __m256i rows(const int16_t *left, const int16_t *right) {
            return _mm256_inserti128_si256(_mm256_castsi128_si256(sse2::load(left)),
                                           sse2::load(right), 1);
        }

        // Sixteen coefficients from the rows r0, r1, r2 (points I, I + 1,
        // I + 2 of each lane's column) and u8 = u << 8 with u = r + m_j.
        // u >= 128: the tap's point is in the next row; its fraction is u - 128.
        // There u8 has wrapped to (u - 128) * 256 - 32768, and the high
        // half of the product with it comes out d lower than with the
        // fraction: the row after the point makes up for it (h + d).
        RODUVIVIR_AVX2 static __m256i interpolated(__m256i r0, __m256i r1, __m256i r2, __m256i u8) {
            const __m256i h = avx2::select_negative16(u8, r0, r2);
            const __m256i d = avx2::select_negative16(u8, _mm256_sub_epi16(r1, r0), _mm256_sub_epi16(r2, r1));
            return _mm256_add_epi16(h, _mm256_mulhi_epi16(_mm256_add_epi16(d, d), u8));
        }

        // Taps 0 ... 15 of one wing from its row I (unmasked: the scale's
        // first two groups).
        RODUVIVIR_AVX2 __m256i wing_coefficients(const int16_t *row, __m256i r8) const {
            const uint32_t width = table.shape.width;
            const __m256i u8 = _mm256_add_epi16(r8, avx2::load(table.fraction8));
            return interpolated(avx2::load(row), avx2::load(row + width), avx2::load(row + 2 * width), u8);
        }

        // Coefficients of group g: taps 8 g ... 8 g + 7 of the left wing in
        // the low half, of the right wing in the high half.
        template <bool Masked>
        RODUVIVIR_AVX2 __m256i coefficients(const Starts &w, uint32_t g) const {
            const uint32_t width = table.shape.width;
            const int16_t *l = w.left + 8 * g, *r = w.right + 8 * g;
            const __m256i u8 = _mm256_add_epi16(
                w.r8, _mm256_broadcastsi128_si256(sse2::load_aligned(table.fraction8 + 8 * g)));
            const __m256i cf = interpolated(rows(l, r), rows(l + width, r + width),
                                            rows(l + 2 * width, r + 2 * width), u8);
            if constexpr (!Masked) return cf;
            const __m256i point = _mm256_sub_epi16(
                _mm256_broadcastsi128_si256(sse2::load_aligned(table.entry + 8 * g)),
                _mm256_srai_epi16(u8, 15));
            return _mm256_and_si256(cf, _mm256_cmpgt_epi16(w.room, point));
        }

        // 16-bit samples: lanes whose sum is the frame's accumulator (mono),
        // or, in each half, two lanes of the left one and then two of the
        // right one (stereo).
        RODUVIVIR_AVX2 __m256i lanes16(uint32_t k, uint32_t f) const {
            const Starts w = starts(f);
            const Sample *x_k = x + uint64_t{k} * HC;
            Halves a{_mm256_setzero_si256(), _mm256_setzero_si256()};
            each_group(w, a, x_k);
            return _mm256_add_epi32(_mm256_slli_epi32(a.high, 8),
                                    _mm256_madd_epi16(a.low, _mm256_set1_epi16(1)));
        }

        // ((acc + 128) >> 8) * gain (wrapping 32-bit product) >> 13, saturated
        // to 16 bits, as Width16::arb_finish, for the four lanes of sums.
        RODUVIVIR_AVX2 __m128i finish4(__m128i sums) const {
            const __m128i scaled = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(128)), 8);
            return _mm_srai_epi32(_mm_mullo_epi32(scaled, _mm_set1_epi32(gain)), 13);
        }

        // Four frames from their lanes16, frame after frame.
        RODUVIVIR_AVX2 Sample *put_four(const __m256i *v, Sample *out) const {
            if constexpr (HC == 1) {
                // One pairwise tree: lane n of each half sums frame n's lanes there.
                const __m256i t = _mm256_hadd_epi32(_mm256_hadd_epi32(v[0], v[1]),
                                                    _mm256_hadd_epi32(v[2], v[3]));
                const __m128i y = finish4(avx2::fold(t));
                const __m128i y16 = _mm_packs_epi32(y, y);
                if constexpr (L == Layout::Mono) {
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), y16);
                    return out + 4;
                } else {
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi16(y16, y16));
                    return out + 8;
                }
            } else {
                // Left, right of two frames per vector.
                __m128i lr[2];
                for (unsigned p = 0; p < 2; ++p) {
                    lr[p] = finish4(avx2::fold(_mm256_hadd_epi32(v[2 * p], v[2 * p + 1])));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packs_epi32(lr[0], lr[1]));
                return out + 8;
            }
        }

        RODUVIVIR_AVX2 void frame(uint32_t k, uint32_t f, Acc *acc) const {
            if constexpr (std::is_same_v<W, Width16> && HC == 1) {
                acc[0] = avx2::horizontal(lanes16(k, f));
            } else if constexpr (std::is_same_v<W, Width16>) {
                const __m128i lr = avx2::fold(_mm256_hadd_epi32(lanes16(k, f), _mm256_setzero_si256()));
                acc[0] = _mm_cvtsi128_si32(lr);
                acc[1] = _mm_extract_epi32(lr, 1);
            } else {
                avx2::Lanes a = avx2::zero();
                each_group(starts(f), a, x + uint64_t{k} * HC);
                avx2::finish<HC>(a, acc);
            }
        }

        template <class Sums>
        RODUVIVIR_AVX2 void each_group(const Starts &w, Sums &a, const Sample *x_k) const {
            if constexpr (Groups == 3 && std::is_same_v<W, Width16>) {
                // The first two groups of each wing as one vector, the last
                // of both wings as another.
                add_wing<true>(a, wing_coefficients(w.left, w.r8_left), x_k);
                add_wing<false>(a, wing_coefficients(w.right, w.r8_right), x_k);
                add(a, coefficients<true>(w, 2), x_k, 2);
            } else if constexpr (Groups > 0) {
                for (uint32_t g = 0; g + 1 < Groups; ++g) add(a, coefficients<false>(w, g), x_k, g);
                add(a, coefficients<true>(w, Groups - 1), x_k, Groups - 1);
            } else {
                uint32_t g = 0;
                for (; g < table.unmasked; ++g) add(a, coefficients<false>(w, g), x_k, g);
                for (; g < table.shape.groups; ++g) add(a, coefficients<true>(w, g), x_k, g);
            }
        }

        // 16-bit sums: each product p >> 8 is 256 times its high half plus
        // its low half's top byte, so the halves are summed apart, pairwise,
        // and joined at the end. Stereo samples are split by channel within
        // each half first, so that the pairs summed are of one channel.
        // The top bytes stay 16-bit lanes until the frame's end: a frame has
        // at most 2 * kAvx2StrideMaxGroups product vectors, and so many
        // bytes (up to 255 each) sum below 32768.
        struct Halves {
            __m256i high, low;
        };
        static_assert(2 * kAvx2StrideMaxGroups * 255 < 32768);

        RODUVIVIR_AVX2 static void add_products(Halves &a, __m256i cf, __m256i s) {
            const __m256i ones = _mm256_set1_epi16(1);
            a.high = _mm256_add_epi32(a.high, _mm256_madd_epi16(_mm256_mulhi_epi16(cf, s), ones));
            a.low = _mm256_add_epi16(a.low, _mm256_srli_epi16(_mm256_mullo_epi16(cf, s), 8));
        }

        // Left tap 8 g + t weights frame k - 1 - 8 g - t, right tap frame k + 8 g + t.
        RODUVIVIR_AVX2 static void add(Halves &a, __m256i cf, const int16_t *x_k, uint32_t g) {
            if constexpr (HC == 1) {
                // The left wing's eight frames reversed, in the low half.
                const __m256i reverse_low = _mm256_setr_epi8(
                    14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,
                    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
                add_products(a, cf, _mm256_shuffle_epi8(rows(x_k - 8 - 8 * g, x_k + 8 * g), reverse_low));
            } else {
                // Four frames per half, the left wing's reversed, as the
                // four left samples, then the four right ones; each half's
                // four coefficients doubled to meet them.
                const __m256i split = _mm256_setr_epi8(
                    12, 13, 8, 9, 4, 5, 0, 1, 14, 15, 10, 11, 6, 7, 2, 3,
                    0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
                add_products(a, _mm256_unpacklo_epi64(cf, cf),
                             _mm256_shuffle_epi8(rows(x_k - 2 * (4 + 8 * g), x_k + 2 * 8 * g), split));
                add_products(a, _mm256_unpackhi_epi64(cf, cf),
                             _mm256_shuffle_epi8(rows(x_k - 2 * (8 + 8 * g), x_k + 2 * (8 * g + 4)), split));
            }
        }

        // Taps 0 ... 15 of one wing: the left's weight frames k - 1 ... k - 16,
        // the right's frames k ... k + 15.
        template <bool Left>
        RODUVIVIR_AVX2 static void add_wing(Halves &a, __m256i cf, const int16_t *x_k) {
            if constexpr (HC == 1) {
                add_products(a, cf, Left ? avx2::reverse_samples<int16_t>(avx2::load(x_k - 16))
                                         : avx2::load(x_k));
            } else {
                // Each load holds eight frames, four per half: the
                // coefficients' quarters go to the halves that meet them.
                const __m256i split = Left ? _mm256_setr_epi8(
                                                 12, 13, 8, 9, 4, 5, 0, 1, 14, 15, 10, 11, 6, 7, 2, 3,
                                                 12, 13, 8, 9, 4, 5, 0, 1, 14, 15, 10, 11, 6, 7, 2, 3)
                                           : _mm256_setr_epi8(
                                                 0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15,
                                                 0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
                // Left: taps 4-7 meet frames k - 8 ... k - 5 and taps 0-3
                // frames k - 4 ... k - 1; right: taps 0-3, then 4-7, in order.
                const __m256i c = _mm256_permute4x64_epi64(cf, Left ? 0x8D : 0xD8);
                const int16_t *near = Left ? x_k - 2 * 8 : x_k;
                const int16_t *far = Left ? x_k - 2 * 16 : x_k + 2 * 8;
                add_products(a, _mm256_unpacklo_epi64(c, c), _mm256_shuffle_epi8(avx2::load(near), split));
                add_products(a, _mm256_unpackhi_epi64(c, c), _mm256_shuffle_epi8(avx2::load(far), split));
            }
        }

        RODUVIVIR_AVX2 static void add(avx2::Lanes &a, __m256i cf, const int32_t *x_k, uint32_t g) {
            alignas(32) int16_t c[16];
            _mm256_store_si256(reinterpret_cast<__m256i *>(c), cf);
            if constexpr (HC == 1) {
                avx2::mono8<true>(a, c, x_k - 1 - 8 * g);
                avx2::mono8<false>(a, c + 8, x_k + 8 * g);
            } else {
                avx2::stereo4<true>(a, c, x_k - 2 * (1 + 8 * g));
                avx2::stereo4<true>(a, c + 4, x_k - 2 * (5 + 8 * g));
                avx2::stereo4<false>(a, c + 8, x_k + 2 * 8 * g);
                avx2::stereo4<false>(a, c + 12, x_k + 2 * (8 * g + 4));
            }
        }

        const Sample *x;
        uint32_t step;
        int32_t gain;
        Avx2StrideTable table;
    };
};

}  // namespace roduvivir
