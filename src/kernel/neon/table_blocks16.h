// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// NEON block form of the table kernels for 16-bit samples: B frames a
// block, their sums in 32-bit lanes. vmull/vmlal form the exact two-product
// sum of each pair, which vsra shifts by 8 as it adds it, as the reference
// does. The history is read from planes split by channel
// (kernel/neon/table_planes.h).
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <type_traits>

#include "fast/table_kernel.h"
#include "kernel/channel_layout.h"
#include "kernel/history_frames.h"
#include "kernel/neon/lanes.h"
#include "kernel/neon/table_planes.h"
#include "kernel/unrolled.h"

namespace roduvivir {

struct NeonTableBlocks16 {
    // One block of B 16-bit frames of layout L written to out, from the
    // cursor's position on (which it moves past them): the pairs of taps
    // k < m from the planes (m a multiple of 4; with Masked only tail_lanes
    // taps of the last group count: the rows end there) and those of the
    // tails where the cursor has them, then the finish.
    template <Layout L, unsigned B, bool Masked, class Len, class Cursor>
    RODUVIVIR_INLINE static int16_t *block(Len m, uint32_t tail_lanes, const TableTaps &t,
                                           Cursor &pos, const int16_t *const *past,
                                           const int16_t *const *future, int16_t *out) {
        constexpr unsigned HC = history_channels<L>;
        static_assert(B * HC == 8);
        Cursor &c = pos;
        if constexpr (Cursor::kPaired && !std::is_same_v<Len, uint32_t>) {
            if (c.stepper.step == 0) return one_phase<L, B>(m, t, c, past, future, out);
        }
        const uint32_t taps = t.taps;
        const int32_t gain = t.gain;
        // Split planes: the right channel's lie N samples after the left one's.
        static_assert(HC == 1 || NeonTablePlanes::kSplitStereo<int16_t>);
        const int16_t *const pp = past[0];
        const int16_t *const ff = future[0] + (int64_t{kFastHistoryFrames} - 2 * int64_t{taps});
        const int16x8_t keep = neon::first_lanes(tail_lanes);
        // Four sums at a time reduced as soon as they are complete: sums of
        // frames 0-3 (mono) or of frames 0-1, left and right, then the rest.
        int32x4_t acc[4], sums[2];
#pragma GCC unroll 8
        for (unsigned i = 0; i < B; ++i) {
            const int16_t *const xp = pp + c.first;
            const int16_t *const xf = ff - c.first;
            int32x4_t *a = acc + i * HC % 4;
            frame16<HC, Masked, Cursor::kPaired>(m, keep, c.row_past, c.row_future, xp, xf, a);
            if constexpr (Cursor::kTails) add_tail<HC>(c, xp, xf, a);
            c.advance();
            if ((i + 1) * HC % 4 == 0) {
                sums[i * HC / 4] = neon::lane_sums(acc[0], acc[1], acc[2], acc[3]);
            }
        }
        return store<L>(sums[0], sums[1], gain, out);
    }

    // A block of a stream with one phase (integer-ratio downsampling): the
    // rows stay, the frames lie int_step apart. The coefficients of four
    // groups at a time serve every frame of the block, so that they are
    // loaded once a block rather than once a frame.
    template <Layout L, unsigned B, uint32_t M, class Cursor>
    RODUVIVIR_INLINE static int16_t *one_phase(std::integral_constant<uint32_t, M>,
                                               const TableTaps &t, Cursor &c,
                                               const int16_t *const *past,
                                               const int16_t *const *future, int16_t *out) {
        constexpr unsigned HC = history_channels<L>;
        constexpr uint32_t N = kFastHistoryFrames;
        constexpr unsigned G = (M + 7) / 8;
        constexpr bool half = M % 8 != 0;
        constexpr unsigned C = 4;
        const int64_t d = c.stepper.int_step;
        const int16_t *const pp = past[0] + c.first;
        const int16_t *const ff = future[0] + (int64_t{N} - 2 * int64_t{t.taps}) - c.first;
        int32x4_t acc[8];
        unrolled<(G + C - 1) / C>([&](auto chunk) RODUVIVIR_INLINE {
            constexpr unsigned g0 = decltype(chunk)::value * C;
            constexpr unsigned n = G - g0 < C ? G - g0 : C;
            constexpr bool last = g0 + n == G;
            int16x8_t c1[n], c2[n];
            paired_groups<n>(c.row_past + 16 * g0, c1, c2);
            const int16_t *xp = pp + 8 * g0;
            const int16_t *xf = ff + 8 * g0;
            unrolled<B>([&](auto i) RODUVIVIR_INLINE {
                unrolled<HC>([&](auto ch) RODUVIVIR_INLINE {
                    int16x8_t s[n], f[n];
                    neon::load_vectors<n>(xp + ch * N, s);
                    neon::load_vectors<n>(xf + ch * N, f);
                    accumulate16<g0 == 0, last && half, n>(acc[i * HC + ch], s, f, c1, c2);
                    // Each frame's loads after the previous frame's sums, or
                    // the scheduler moves them all ahead and spills.
                    __asm__ volatile("" ::: "memory");
                });
                xp += d;
                xf -= d;
            });
        });
        c.first += B * d;
        return store<L>(neon::lane_sums(acc[0], acc[1], acc[2], acc[3]),
                        neon::lane_sums(acc[4], acc[5], acc[6], acc[7]), t.gain, out);
    }

    // The eight sums of a 16-bit block finished and written as frames of L.
    template <Layout L>
    RODUVIVIR_INLINE static int16_t *store(int32x4_t lo, int32x4_t hi, int32_t gain,
                                           int16_t *out) {
        const int16x8_t y = vqmovn_high_s32(vqmovn_s32(finish16(lo, gain)), finish16(hi, gain));
        if constexpr (L == Layout::MonoToStereo) {
            vst2q_s16(out, (int16x8x2_t{{y, y}}));
            return out + 16;
        } else {
            vst1q_s16(out, y);
            return out + 8;
        }
    }

private:
    // acc[ch] + the pairs of the taps tail_at ... tail_at + 3 from the
    // cursor's tails (zero from T on), shifted by 8.
    template <unsigned HC, class Cursor>
    RODUVIVIR_INLINE static void add_tail(const Cursor &c, const int16_t *xp, const int16_t *xf,
                                          int32x4_t *acc) {
        const int16x4_t c1 = vld1_s16(c.tail_past);
        const int16x4_t c2 = vld1_s16(c.tail_future);
        for (unsigned ch = 0; ch < HC; ++ch) {
            const uint32_t at = ch * kFastHistoryFrames + c.tail_at;
            acc[ch] = vsraq_n_s32(
                acc[ch], neon::pair_products(vld1_s16(xp + at), vld1_s16(xf + at), c1, c2), 8);
        }
    }

    // The lanes of one 16-bit frame's sum per channel (acc[ch]) over taps
    // k < m: groups of eight, and a last group of four where m is not a
    // multiple of 8; with Masked the last group's coefficients are ANDed
    // with keep. xp: the past side's first sample, ascending; xf: the
    // reversed future side's; the right channel's N samples on. A constant
    // m: unrolled, loading four groups at a time (the registers hold their
    // samples and coefficients).
    template <unsigned HC, bool Masked, bool Paired, uint32_t M>
    RODUVIVIR_INLINE static void frame16(std::integral_constant<uint32_t, M>, int16x8_t keep,
                                         const int16_t *cp, const int16_t *cf, const int16_t *xp,
                                         const int16_t *xf, int32x4_t *acc) {
        constexpr unsigned G = (M + 7) / 8;  // groups, the last one maybe a half
        constexpr bool half = M % 8 != 0;
        constexpr unsigned C = 4;
        unrolled<(G + C - 1) / C>([&](auto chunk) RODUVIVIR_INLINE {
            constexpr unsigned g0 = decltype(chunk)::value * C;
            constexpr unsigned n = G - g0 < C ? G - g0 : C;
            constexpr bool last = g0 + n == G;
            int16x8_t c1[n], c2[n];
            if constexpr (Paired) {
                paired_groups<n>(cp + 16 * g0, c1, c2);
            } else {
                neon::load_vectors<n>(cp + 8 * g0, c1);
                neon::load_vectors<n>(cf + 8 * g0, c2);
                if constexpr (Masked && last) {
                    c1[n - 1] = vandq_s16(c1[n - 1], keep);
                    c2[n - 1] = vandq_s16(c2[n - 1], keep);
                }
            }
            unrolled<HC>([&](auto ch) RODUVIVIR_INLINE {
                int16x8_t s[n], f[n];
                neon::load_vectors<n>(xp + ch * kFastHistoryFrames + 8 * g0, s);
                neon::load_vectors<n>(xf + ch * kFastHistoryFrames + 8 * g0, f);
                accumulate16<g0 == 0, last && half, n>(acc[ch], s, f, c1, c2);
                // Stereo: the left channel's sums before the right one's
                // loads, or the register allocator keeps both channels'
                // samples.
                if constexpr (HC == 2 && ch == 0) __asm__ volatile("" ::: "memory");
            });
        });
    }

    // The coefficients of n groups of a row of interleave<Width16>(): per
    // group the past side's eight, then the future side's.
    template <unsigned n>
    RODUVIVIR_INLINE static void paired_groups(const int16_t *row, int16x8_t *c1, int16x8_t *c2) {
        int16x8_t v[2 * n];
        neon::load_vectors<2 * n>(row, v);
        unrolled<n>([&](auto g) RODUVIVIR_INLINE {
            c1[g] = v[2 * g];
            c2[g] = v[2 * g + 1];
        });
    }

    // acc + the pairs of n groups (samples s and f, coefficients c1 and c2)
    // shifted by 8; First: acc starts here; Half: the last group is one of
    // four.
    template <bool First, bool Half, unsigned n>
    RODUVIVIR_INLINE static void accumulate16(int32x4_t &acc, const int16x8_t *s,
                                              const int16x8_t *f, const int16x8_t *c1,
                                              const int16x8_t *c2) {
        unrolled<n>([&](auto g) RODUVIVIR_INLINE {
            const int32x4_t lo = neon::pair_products(vget_low_s16(s[g]), vget_low_s16(f[g]),
                                       vget_low_s16(c1[g]), vget_low_s16(c2[g]));
            if constexpr (First && g == 0) {
                acc = vshrq_n_s32(lo, 8);
            } else {
                acc = vsraq_n_s32(acc, lo, 8);
            }
            if constexpr (!(Half && g + 1 == n)) {
                acc = vsraq_n_s32(acc, vmlal_high_s16(vmull_high_s16(s[g], c1[g]), f[g], c2[g]), 8);
            }
        });
    }

    // The same for any m, a group at a time.
    template <unsigned HC, bool Masked, bool Paired, class Len>
    RODUVIVIR_INLINE static void frame16(Len m, int16x8_t keep, const int16_t *cp,
                                         const int16_t *cf, const int16_t *xp, const int16_t *xf,
                                         int32x4_t *acc) {
        constexpr uint32_t N = kFastHistoryFrames;
        for (unsigned ch = 0; ch < HC; ++ch) acc[ch] = vdupq_n_s32(0);
        uint32_t k = 0;
        for (; k + 8 <= m; k += 8) {
            int16x8_t c1, c2;
            if constexpr (Paired) {
                c1 = vld1q_s16(cp + 2 * k);
                c2 = vld1q_s16(cp + 2 * k + 8);
            } else {
                c1 = vld1q_s16(cp + k);
                c2 = vld1q_s16(cf + k);
                if (Masked && k + 8 == m) {
                    c1 = vandq_s16(c1, keep);
                    c2 = vandq_s16(c2, keep);
                }
            }
            for (unsigned ch = 0; ch < HC; ++ch) {
                acc[ch] = neon::add_shifted_pairs(acc[ch], vld1q_s16(xp + ch * N + k),
                                                  vld1q_s16(xf + ch * N + k), c1, c2);
            }
        }
        if (k < m) {
            int16x4_t c1, c2;
            if constexpr (Paired) {
                c1 = vld1_s16(cp + 2 * k);
                c2 = vld1_s16(cp + 2 * k + 8);
            } else {
                c1 = vld1_s16(cp + k);
                c2 = vld1_s16(cf + k);
                if constexpr (Masked) {
                    c1 = vand_s16(c1, vget_low_s16(keep));
                    c2 = vand_s16(c2, vget_low_s16(keep));
                }
            }
            for (unsigned ch = 0; ch < HC; ++ch) {
                acc[ch] = vsraq_n_s32(acc[ch],
                                      neon::pair_products(vld1_s16(xp + ch * N + k),
                                                          vld1_s16(xf + ch * N + k), c1, c2),
                    8);
            }
        }
    }

    // Width16::table_finish on four sums, before the clamp to 16 bits (a
    // saturating narrow): ((s g >> 16) + 16) >> 5 is (s g + 2^20) >> 21,
    // below 2^25 in magnitude.
    RODUVIVIR_INLINE static int32x4_t finish16(int32x4_t sums, int32_t gain) {
        const int32x4_t g = vdupq_n_s32(static_cast<int16_t>(gain));
        const int32x2_t lo = vqrshrn_n_s64(vmull_s32(vget_low_s32(sums), vget_low_s32(g)), 21);
        return vqrshrn_high_n_s64(lo, vmull_high_s32(sums, g), 21);
    }
};

}  // namespace roduvivir
