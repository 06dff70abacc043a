// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The AVX2 block form of the table kernels: a block of frames summed from
// the history planes at once, its sums filling the lanes of one vector.
// 16-bit: vpmaddwd forms each pair's two-product sum, shifted by 8 before it
// is added. 32-bit: exact 64-bit products in 64-bit lanes.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "fast/table_kernel.h"
#include "kernel/avx2/lanes.h"
#include "kernel/avx2/table_planes.h"
#include "kernel/channel_layout.h"
#include "kernel/history_frames.h"
#include "kernel/sample_width.h"
#include "kernel/sse2/lanes.h"

namespace roduvivir {

struct Avx2TableBlocks {
    // Frames per block: eight 32-bit sums at 16 bits, four 64-bit ones at 32.
    template <class W, unsigned HC>
    static constexpr unsigned kBlockFrames = (std::is_same_v<W, Width16> ? 8 : 4) / HC;
    // 16-bit blocks take rows whose tails lie apart (fast/phase_rows.h).
    static constexpr bool kBlockTails = true;

    // Block lengths: the padded rows, 24, 40 and 56 unrolled (upsampling and
    // mild downsampling, downsampling by about 2 and by 3).
    using BlockLengths = std::integer_sequence<uint32_t, 24, 40, 56>;
    static uint32_t block_length(uint32_t n, uint32_t) { return n; }

    // One block of B 16-bit frames of layout L written to out, from the
    // cursor's position on (which it moves past them): the sums over n taps
    // (a multiple of 8) from the planes, then the finish. With Masked only
    // tail_lanes taps of the last group of eight count (the rows are
    // shorter); the cursor's tails, where it has them, add their four. Each
    // channel of a stereo frame is summed as a mono frame, sharing the
    // coefficients.
    template <Layout L, unsigned B, bool Masked, class Len, class Cursor>
    RODUVIVIR_AVX2 static int16_t *block(Len n, uint32_t tail_lanes, const TableTaps &t,
                                         Cursor &pos, const int16_t *const *past,
                                         const int16_t *const *future, int16_t *out) {
        constexpr unsigned HC = history_channels<L>;
        static_assert(B * HC == 8);
        const __m128i tail = sse2::first_lanes(tail_lanes);
        __m256i acc[8];
#pragma GCC unroll 8
        for (unsigned i = 0; i < B; ++i) {
            const int16_t *p[HC];
            const int16_t *f[HC];
            frame_windows<HC>(pos.first, t.taps, past, future, p, f);
            frame_lanes<HC, Masked, Cursor::kPaired>(n, tail, pos.row_past, pos.row_future, p, f,
                                                      acc + i * HC);
            if constexpr (Cursor::kTails) add_tails<HC>(pos, p, f, acc + i * HC);
            pos.advance();
        }
        return finish_block<L>(sums_of_eight(acc), t.gain, out);
    }

    // The same for 32-bit frames (their rows always padded): exact 64-bit
    // products in 64-bit lanes (the sum does not depend on their order), the
    // finish per sum.
    template <Layout L, unsigned B, bool Masked, class Len, class Cursor>
    RODUVIVIR_AVX2 static int32_t *block(Len n, uint32_t, const TableTaps &t, Cursor &pos,
                                         const int32_t *const *past, const int32_t *const *future,
                                         int32_t *out) {
        constexpr unsigned HC = history_channels<L>;
        static_assert(B * HC == 4 && !Masked && !Cursor::kPaired && !Cursor::kTails);
        __m256i acc[4];
#pragma GCC unroll 4
        for (unsigned i = 0; i < B; ++i) {
            const int32_t *p[HC];
            const int32_t *f[HC];
            frame_windows<HC>(pos.first, t.taps, past, future, p, f);
            frame_lanes32<HC>(n, t.taps, pos.row_past, pos.row_future, p, f, acc + i * HC);
            pos.advance();
        }
        return finish_block<L>(sums_of_four(acc), t.gain, out);
    }

private:
    // Where a frame whose past side starts at history frame `first` (T
    // frames before it) starts reading each plane: there on the past side,
    // T frames before its mirror on the reversed future side; interleaved
    // stereo planes read both channels from the first.
    template <unsigned HC, class S>
    RODUVIVIR_AVX2 static void frame_windows(int64_t first, uint32_t taps, const S *const *past,
                                             const S *const *future, const S **p, const S **f) {
        constexpr unsigned planes = HC == 2 && !Avx2TablePlanes::kSplitStereo<S> ? 1 : HC;
        constexpr unsigned per_frame = HC / planes;
        for (unsigned ch = 0; ch < planes; ++ch) {
            p[ch] = past[ch] + first * per_frame;
            f[ch] =
                future[ch] + (int64_t{kFastHistoryFrames} - 2 * int64_t{taps} - first) * per_frame;
        }
    }

    // Adds taps tail_at ... tail_at + 3 from the cursor's tails (zero from T
    // on) to the lanes of a frame's sums per channel.
    template <unsigned HC, class Cursor>
    RODUVIVIR_AVX2 static void add_tails(const Cursor &pos, const int16_t *const *p,
                                         const int16_t *const *f, __m256i *acc) {
        const __m128i pairs =
            _mm_unpacklo_epi16(sse2::load4(pos.tail_past), sse2::load4(pos.tail_future));
        for (unsigned ch = 0; ch < HC; ++ch) {
            const __m128i v = sse2::pair_sums(
                _mm_unpacklo_epi16(sse2::load4(p[ch] + pos.tail_at),
                                   sse2::load4(f[ch] + pos.tail_at)),
                pairs);
            acc[ch] = _mm256_add_epi32(acc[ch], _mm256_zextsi128_si256(v));
        }
    }

    // The lanes of one frame's sum per channel (acc[ch]), from planes: taps
    // of both sides ascending, sixteen per step and the last eight (masked
    // by `tail` when Masked) as a group of their own, in the low half; the
    // channels share the interleaved coefficients, which Paired reads ready
    // from cp (a row of interleave()) instead of forming them from cp and cf.
    template <unsigned HC, bool Masked, bool Paired, class Len>
    RODUVIVIR_AVX2 static void frame_lanes(Len n, __m128i tail, const int16_t *cp,
                                           const int16_t *cf, const int16_t *const *past,
                                           const int16_t *const *future, __m256i *acc) {
        for (unsigned ch = 0; ch < HC; ++ch) acc[ch] = _mm256_setzero_si256();
        uint32_t k = 0;
        for (; k + 16 + (Masked ? 8 : 0) <= n; k += 16) {
            __m256i lo, hi;
            if constexpr (Paired) {
                lo = avx2::load(cp + 2 * k);
                hi = avx2::load(cp + 2 * k + 16);
            } else {
                const __m256i a = avx2::load(cp + k);
                const __m256i b = avx2::load(cf + k);
                lo = _mm256_unpacklo_epi16(a, b);
                hi = _mm256_unpackhi_epi16(a, b);
            }
            for (unsigned ch = 0; ch < HC; ++ch) {
                const __m256i s = avx2::load(past[ch] + k);
                const __m256i f = avx2::load(future[ch] + k);
                acc[ch] = _mm256_add_epi32(acc[ch], avx2::pair_sums(_mm256_unpacklo_epi16(s, f), lo));
                acc[ch] = _mm256_add_epi32(acc[ch], avx2::pair_sums(_mm256_unpackhi_epi16(s, f), hi));
            }
        }
        for (; k < n; k += 8) {
            __m128i lo, hi;
            if constexpr (Paired) {
                lo = sse2::load(cp + 2 * k);
                hi = sse2::load(cp + 2 * k + 8);
            } else {
                __m128i a = sse2::load(cp + k);
                __m128i b = sse2::load(cf + k);
                if (Masked && k + 8 == n) {
                    a = _mm_and_si128(a, tail);
                    b = _mm_and_si128(b, tail);
                }
                lo = _mm_unpacklo_epi16(a, b);
                hi = _mm_unpackhi_epi16(a, b);
            }
            for (unsigned ch = 0; ch < HC; ++ch) {
                const __m128i s = sse2::load(past[ch] + k);
                const __m128i f = sse2::load(future[ch] + k);
                const __m128i v = _mm_add_epi32(sse2::pair_sums(_mm_unpacklo_epi16(s, f), lo),
                                                sse2::pair_sums(_mm_unpackhi_epi16(s, f), hi));
                acc[ch] = _mm256_add_epi32(acc[ch], _mm256_zextsi128_si256(v));
            }
        }
    }

    // The 64-bit lanes of one 32-bit frame's sum per channel (acc[ch]), eight
    // taps per step as in frame_lanes; stereo from interleaved planes, four
    // frames a vector, each coefficient in the 64-bit lane of its frame.
    template <unsigned HC, class Len>
    RODUVIVIR_AVX2 static void frame_lanes32(Len n, uint32_t taps, const int16_t *cp,
                                             const int16_t *cf, const int32_t *const *past,
                                             const int32_t *const *future, __m256i *acc) {
        for (unsigned ch = 0; ch < HC; ++ch) acc[ch] = _mm256_setzero_si256();
        for (uint32_t k = 0; k < n; k += 8) {
            const __m128i a = sse2::load(cp + k);
            const __m128i b = sse2::load(cf + k);
            if constexpr (HC == 1) {
                const __m256i ka = _mm256_cvtepi16_epi32(a);
                const __m256i kb = _mm256_cvtepi16_epi32(b);
                const __m256i s = avx2::load(past[0] + k);
                const __m256i f = avx2::load(future[0] + k);
                __m256i sum = _mm256_add_epi64(_mm256_mul_epi32(s, ka), _mm256_mul_epi32(f, kb));
                sum = _mm256_add_epi64(
                    sum, _mm256_mul_epi32(_mm256_srli_epi64(s, 32), _mm256_srli_epi64(ka, 32)));
                sum = _mm256_add_epi64(
                    sum, _mm256_mul_epi32(_mm256_srli_epi64(f, 32), _mm256_srli_epi64(kb, 32)));
                acc[0] = _mm256_add_epi64(acc[0], sum);
            } else {
                for (unsigned half = 0; half < 2; ++half) {
                    // Four frames a vector: a last half past the taps is skipped.
                    if (half == 1 && k + 4 >= taps) break;
                    const __m256i ka = _mm256_cvtepi16_epi64(half ? _mm_srli_si128(a, 8) : a);
                    const __m256i kb = _mm256_cvtepi16_epi64(half ? _mm_srli_si128(b, 8) : b);
                    const __m256i s = avx2::load(past[0] + 2 * (k + 4 * half));
                    const __m256i f = avx2::load(future[0] + 2 * (k + 4 * half));
                    acc[0] = _mm256_add_epi64(
                        acc[0], _mm256_add_epi64(_mm256_mul_epi32(s, ka), _mm256_mul_epi32(f, kb)));
                    acc[1] = _mm256_add_epi64(
                        acc[1], _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(s, 32), ka),
                                                 _mm256_mul_epi32(_mm256_srli_epi64(f, 32), kb)));
                }
            }
        }
    }

    // The products of eight mono taps of both sides, coefficients a and b,
    // summed in 64-bit lanes.
    RODUVIVIR_AVX2 static __m256i mono_products32(__m128i a, __m128i b, const int32_t *past,
                                                  const int32_t *future) {
        const __m256i ka = _mm256_cvtepi16_epi32(a);
        const __m256i kb = _mm256_cvtepi16_epi32(b);
        const __m256i s = avx2::load(past);
        const __m256i f = avx2::load(future);
        __m256i sum = _mm256_add_epi64(_mm256_mul_epi32(s, ka), _mm256_mul_epi32(f, kb));
        sum = _mm256_add_epi64(
            sum, _mm256_mul_epi32(_mm256_srli_epi64(s, 32), _mm256_srli_epi64(ka, 32)));
        return _mm256_add_epi64(
            sum, _mm256_mul_epi32(_mm256_srli_epi64(f, 32), _mm256_srli_epi64(kb, 32)));
    }

    // Adds the products of four interleaved stereo taps of both sides (the
    // coefficients the low four of a and b) to the lanes of each channel.
    RODUVIVIR_AVX2 static void add_stereo_products32(__m128i a, __m128i b, const int32_t *past,
                                                     const int32_t *future, __m256i *acc) {
        const __m256i ka = _mm256_cvtepi16_epi64(a);
        const __m256i kb = _mm256_cvtepi16_epi64(b);
        const __m256i s = avx2::load(past);
        const __m256i f = avx2::load(future);
        acc[0] = _mm256_add_epi64(
            acc[0], _mm256_add_epi64(_mm256_mul_epi32(s, ka), _mm256_mul_epi32(f, kb)));
        acc[1] = _mm256_add_epi64(
            acc[1], _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(s, 32), ka),
                                     _mm256_mul_epi32(_mm256_srli_epi64(f, 32), kb)));
    }

    // The lanes of eight 32-bit sums each added to one lane of the result:
    // pairwise sums down to one lane per sum and 128-bit half, then the
    // halves added; sums 0-3 low, 4-7 high.
    RODUVIVIR_AVX2 static __m256i sums_of_eight(const __m256i *acc) {
        const __m256i h01 = _mm256_hadd_epi32(acc[0], acc[1]);
        const __m256i h23 = _mm256_hadd_epi32(acc[2], acc[3]);
        const __m256i h45 = _mm256_hadd_epi32(acc[4], acc[5]);
        const __m256i h67 = _mm256_hadd_epi32(acc[6], acc[7]);
        const __m256i lo = _mm256_hadd_epi32(h01, h23);
        const __m256i hi = _mm256_hadd_epi32(h45, h67);
        return _mm256_add_epi32(_mm256_permute2x128_si256(lo, hi, 0x20),
                                _mm256_permute2x128_si256(lo, hi, 0x31));
    }

    // The same for four 64-bit sums.
    RODUVIVIR_AVX2 static __m256i sums_of_four(const __m256i *acc) {
        const __m256i t0 = _mm256_add_epi64(_mm256_unpacklo_epi64(acc[0], acc[1]),
                                            _mm256_unpackhi_epi64(acc[0], acc[1]));
        const __m256i t1 = _mm256_add_epi64(_mm256_unpacklo_epi64(acc[2], acc[3]),
                                            _mm256_unpackhi_epi64(acc[2], acc[3]));
        return _mm256_add_epi64(_mm256_permute2x128_si256(t0, t1, 0x20),
                                _mm256_permute2x128_si256(t0, t1, 0x31));
    }

    // Width16::table_finish on eight sums at once, written as frames of
    // layout L. ((s g >> 16) + 16) >> 5 is (s g + 2^20) >> 21, whose value
    // (below 2^25 in magnitude) is the low half of the 64-bit shift.
    template <Layout L>
    RODUVIVIR_AVX2 static int16_t *finish_block(__m256i sums, int32_t gain, int16_t *out) {
        const __m256i g = _mm256_set1_epi64x(static_cast<int16_t>(gain));
        const __m256i half = _mm256_set1_epi64x(int64_t{1} << 20);
        const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(sums, g), half), 21);
        const __m256i odd = _mm256_srli_epi64(
            _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(sums, 32), g), half), 21);
        const __m256i v = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
        // Saturating pack: the clamp to 16 bits.
        const __m128i y = _mm256_castsi256_si128(
            _mm256_permute4x64_epi64(_mm256_packs_epi32(v, v), 0x08));
        if constexpr (L == Layout::MonoToStereo) {
            avx2::store(out, _mm256_set_m128i(_mm_unpackhi_epi16(y, y), _mm_unpacklo_epi16(y, y)));
            return out + 16;
        } else {
            sse2::store(out, y);
            return out + 8;
        }
    }

    // Width32::table_finish on four 64-bit sums, written as frames of layout L.
    template <Layout L>
    RODUVIVIR_AVX2 static int32_t *finish_block(__m256i sums, int32_t gain, int32_t *out) {
        alignas(32) int64_t s[4];
        _mm256_store_si256(reinterpret_cast<__m256i *>(s), sums);
        for (unsigned j = 0; j < 4; ++j) {
            const int32_t y = Width32::table_finish(s[j], gain);
            if constexpr (L == Layout::MonoToStereo) {
                store_sample(out + 2 * j, y);
                store_sample(out + 2 * j + 1, y);
            } else {
                store_sample(out + j, y);
            }
        }
        return out + (L == Layout::MonoToStereo ? 8 : 4);
    }
};

}  // namespace roduvivir
