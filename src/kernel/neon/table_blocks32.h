// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// NEON block form of the table kernels for 32-bit samples: B frames a
// block, 64-bit multiply-accumulates of unshifted products, whose sum does
// not depend on the order. Stereo frames stay interleaved
// (kernel/neon/table_planes.h): both samples of a frame are multiplied by
// one coefficient lane.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <type_traits>

#include "fast/table_kernel.h"
#include "kernel/channel_layout.h"
#include "kernel/history_frames.h"
#include "kernel/neon/lanes.h"
#include "kernel/unrolled.h"

namespace roduvivir {

struct NeonTableBlocks32 {
    // The same for 32-bit frames (their rows always padded).
    template <Layout L, unsigned B, bool Masked, class Len, class Cursor>
    RODUVIVIR_INLINE static int32_t *block(Len m, uint32_t, const TableTaps &t, Cursor &pos,
                                           const int32_t *const *past, const int32_t *const *future,
                                           int32_t *out) {
        constexpr unsigned HC = history_channels<L>;
        static_assert(B % 4 == 0 && !Masked && !Cursor::kTails);
        Cursor &c = pos;
        if constexpr (Cursor::kPaired && !std::is_same_v<Len, uint32_t>) {
            if (c.stepper.step == 0) return one_phase<L, B>(m, t, c, past, future, out);
        }
        const uint32_t taps = t.taps;
        const int32_t *const xp0 = past[0];
        const int32_t *const xf0 =
            future[0] + (int64_t{kFastHistoryFrames} - 2 * int64_t{taps}) * HC;
        const int32_t gain = t.gain;
        int64x2_t acc[B];
#pragma GCC unroll 8
        for (unsigned i = 0; i < B; ++i) {
            acc[i] = frame32<HC, Cursor::kPaired>(m, c.row_past, c.row_future, xp0 + c.first * HC,
                                                  xf0 - c.first * HC);
            c.advance();
        }
        for (unsigned i = 0; i < B; i += 4) out = store<L>(acc + i, gain, out);
        return out;
    }

    // As the 16-bit one_phase(), a group at a time for stereo, two for mono.
    template <Layout L, unsigned B, uint32_t M, class Cursor>
    RODUVIVIR_INLINE static int32_t *one_phase(std::integral_constant<uint32_t, M>,
                                               const TableTaps &t, Cursor &c,
                                               const int32_t *const *past,
                                               const int32_t *const *future, int32_t *out) {
        constexpr unsigned HC = history_channels<L>;
        constexpr unsigned G = (M + 7) / 8;
        constexpr bool half = M % 8 != 0;
        constexpr unsigned C = HC == 1 ? 2 : 1;
        const int64_t d = c.stepper.int_step * HC;
        const int32_t *const pp = past[0] + c.first * HC;
        const int32_t *const ff =
            future[0] + (int64_t{kFastHistoryFrames} - 2 * int64_t{t.taps} - c.first) * HC;
        const int32_t *wide = reinterpret_cast<const int32_t *>(c.row_past);
        int64x2_t acc[B];
        unrolled<(G + C - 1) / C>([&](auto chunk) RODUVIVIR_INLINE {
            constexpr unsigned g0 = decltype(chunk)::value * C;
            constexpr unsigned n = G - g0 < C ? G - g0 : C;
            constexpr bool last = g0 + n == G;
            constexpr unsigned q = 2 * n - (last && half ? 1 : 0);  // quads
            int32x4_t a[4], b[4];
            paired_quads<n>(wide + 16 * g0, a, b);
            const int32_t *xp = pp + 8 * HC * g0;
            const int32_t *xf = ff + 8 * HC * g0;
            unrolled<B>([&](auto i) RODUVIVIR_INLINE {
                int32x4_t s[4], f[4];
                neon::load_vectors<q * HC>(xp, s);
                neon::load_vectors<q * HC>(xf, f);
                xp += d;
                xf -= d;
                unrolled<q>([&](auto j) RODUVIVIR_INLINE {
                    constexpr bool first = g0 == 0 && j == 0;
                    acc[i] = products<HC, 0, first>(acc[i], s[j * HC], a[j]);
                    acc[i] = products<HC>(acc[i], f[j * HC], b[j]);
                    if constexpr (HC == 2) {
                        acc[i] = products<HC, 2>(acc[i], s[j * HC + 1], a[j]);
                        acc[i] = products<HC, 2>(acc[i], f[j * HC + 1], b[j]);
                    }
                });
                __asm__ volatile("" ::: "memory");
            });
        });
        c.first += B * c.stepper.int_step;
        for (unsigned i = 0; i < B; i += 4) out = store<L>(acc + i, t.gain, out);
        return out;
    }

    // The four sums of a 32-bit block (mono: each frame's two lanes to add;
    // stereo: each frame's left and right) finished and written.
    template <Layout L>
    RODUVIVIR_INLINE static int32_t *store(const int64x2_t *acc, int32_t gain, int32_t *out) {
        if constexpr (L == Layout::Stereo) {
            vst1q_s32(out, finish32(acc[0], acc[1], gain));
            vst1q_s32(out + 4, finish32(acc[2], acc[3], gain));
            return out + 8;
        } else {
            const int32x4_t y =
                finish32(vpaddq_s64(acc[0], acc[1]), vpaddq_s64(acc[2], acc[3]), gain);
            if constexpr (L == Layout::MonoToStereo) {
                vst2q_s32(out, (int32x4x2_t{{y, y}}));
                return out + 8;
            } else {
                vst1q_s32(out, y);
                return out + 4;
            }
        }
    }

private:
    // The coefficients of n groups of the rows cp and cf (not interleaved)
    // widened to q quads each.
    template <unsigned n, unsigned q>
    RODUVIVIR_INLINE static void widened_quads(const int16_t *cp, const int16_t *cf, int32x4_t *a,
                                               int32x4_t *b) {
        int16x8_t c1[2], c2[2];
        neon::load_vectors<n>(cp, c1);
        neon::load_vectors<n>(cf, c2);
        unrolled<q>([&](auto j) RODUVIVIR_INLINE {
            if constexpr (j % 2 == 0) {
                a[j] = vmovl_s16(vget_low_s16(c1[j / 2]));
                b[j] = vmovl_s16(vget_low_s16(c2[j / 2]));
            } else {
                a[j] = vmovl_high_s16(c1[j / 2]);
                b[j] = vmovl_high_s16(c2[j / 2]);
            }
        });
    }

    // The coefficients of n groups of a row of interleave<Width32>(): quads
    // of widened coefficients, per group the past side's two, then the
    // future side's.
    template <unsigned n>
    RODUVIVIR_INLINE static void paired_quads(const int32_t *row, int32x4_t *a, int32x4_t *b) {
        int32x4_t v[8];
        neon::load_vectors<4 * n>(row, v);
        unrolled<n>([&](auto g) RODUVIVIR_INLINE {
            a[2 * g] = v[4 * g];
            a[2 * g + 1] = v[4 * g + 1];
            b[2 * g] = v[4 * g + 2];
            b[2 * g + 1] = v[4 * g + 3];
        });
    }

    // acc + the four products of samples s and coefficients c (mono), or of
    // the two frames in s with coefficient lanes L0 and L0 + 1 (stereo);
    // with First, the products alone.
    template <unsigned HC, int L0 = 0, bool First = false>
    RODUVIVIR_INLINE static int64x2_t products(int64x2_t acc, int32x4_t s, int32x4_t c) {
        if constexpr (HC == 1) {
            return First ? neon::products(s, c) : neon::add_products(acc, s, c);
        } else {
            acc = First ? vmull_laneq_s32(vget_low_s32(s), c, L0)
                        : vmlal_laneq_s32(acc, vget_low_s32(s), c, L0);
            return vmlal_high_laneq_s32(acc, s, c, L0 + 1);
        }
    }

    // Adds to ap (past side) and af (future side) the products of four taps
    // of xp and xf (frames of HC samples, s and f their vectors from tap k
    // on) with coefficients a and b; with First, the sums start there.
    template <unsigned HC, bool First = false>
    RODUVIVIR_INLINE static void taps4(int64x2_t &ap, int64x2_t &af, const int32x4_t *s,
                                       const int32x4_t *f, int32x4_t a, int32x4_t b) {
        ap = products<HC, 0, First>(ap, s[0], a);
        af = products<HC, 0, First>(af, f[0], b);
        if constexpr (HC == 2) {
            ap = products<HC, 2>(ap, s[1], a);
            af = products<HC, 2>(af, f[1], b);
        }
    }

    // One 32-bit frame's sum (mono: two lanes to add; stereo: left and
    // right) over taps k < m, as frame16; the past and future sides
    // accumulate apart (two dependency chains) and are added at the end.
    template <unsigned HC, bool Paired, uint32_t M>
    RODUVIVIR_INLINE static int64x2_t frame32(std::integral_constant<uint32_t, M>,
                                              const int16_t *cp, const int16_t *cf,
                                              const int32_t *xp, const int32_t *xf) {
        constexpr unsigned G = (M + 7) / 8;
        constexpr bool half = M % 8 != 0;
        // Groups per chunk: the registers hold a chunk's samples and widened coefficients.
        constexpr unsigned C = HC == 1 ? 2 : 1;
        const int32_t *wide = reinterpret_cast<const int32_t *>(cp);
        int64x2_t ap = vdupq_n_s64(0), af = vdupq_n_s64(0);
        unrolled<(G + C - 1) / C>([&](auto chunk) RODUVIVIR_INLINE {
            constexpr unsigned g0 = decltype(chunk)::value * C;
            constexpr unsigned n = G - g0 < C ? G - g0 : C;
            constexpr bool last = g0 + n == G;
            // Quads (four taps) of the chunk: their coefficients widened.
            constexpr unsigned q = 2 * n - (last && half ? 1 : 0);
            static_assert(q * HC <= 4);
            int32x4_t a[4], b[4];
            if constexpr (Paired) {
                paired_quads<n>(wide + 16 * g0, a, b);
            } else {
                widened_quads<n, q>(cp + 8 * g0, cf + 8 * g0, a, b);
            }
            int32x4_t s[4], f[4];
            neon::load_vectors<q * HC>(xp + 8 * HC * g0, s);
            neon::load_vectors<q * HC>(xf + 8 * HC * g0, f);
            unrolled<q>([&](auto j) RODUVIVIR_INLINE {
                taps4<HC, g0 == 0 && j == 0>(ap, af, s + j * HC, f + j * HC, a[j], b[j]);
            });
        });
        return vaddq_s64(ap, af);
    }

    // The same for any m, a group at a time.
    template <unsigned HC, bool Paired, class Len>
    RODUVIVIR_INLINE static int64x2_t frame32(Len m, const int16_t *cp, const int16_t *cf,
                                              const int32_t *xp, const int32_t *xf) {
        int64x2_t ap = vdupq_n_s64(0), af = vdupq_n_s64(0);
        const int32_t *wide = reinterpret_cast<const int32_t *>(cp);
        auto quad = [&](uint32_t k, int32x4_t a, int32x4_t b) RODUVIVIR_INLINE {
            int32x4_t s[HC], f[HC];
            for (unsigned v = 0; v < HC; ++v) {
                s[v] = vld1q_s32(xp + k * HC + 4 * v);
                f[v] = vld1q_s32(xf + k * HC + 4 * v);
            }
            taps4<HC>(ap, af, s, f, a, b);
        };
        uint32_t k = 0;
        for (; k + 8 <= m; k += 8) {
            if constexpr (Paired) {
                quad(k, vld1q_s32(wide + 2 * k), vld1q_s32(wide + 2 * k + 8));
                quad(k + 4, vld1q_s32(wide + 2 * k + 4), vld1q_s32(wide + 2 * k + 12));
            } else {
                const int16x8_t a = vld1q_s16(cp + k);
                const int16x8_t b = vld1q_s16(cf + k);
                quad(k, vmovl_s16(vget_low_s16(a)), vmovl_s16(vget_low_s16(b)));
                quad(k + 4, vmovl_high_s16(a), vmovl_high_s16(b));
            }
        }
        if (k < m) {
            if constexpr (Paired) {
                quad(k, vld1q_s32(wide + 2 * k), vld1q_s32(wide + 2 * k + 8));
            } else {
                quad(k, vmovl_s16(vld1_s16(cp + k)), vmovl_s16(vld1_s16(cf + k)));
            }
        }
        return vaddq_s64(ap, af);
    }

    // Width32::table_finish on the sums in a and b: t = acc >> 14 times the
    // gain as (t rounded to a multiple of 2^32) g + (the signed rest) g,
    // exact modulo 2^64, where the product lies; then rounding at the shift
    // by 15 and the clamp in one saturating narrow.
    RODUVIVIR_INLINE static int32x4_t finish32(int64x2_t a, int64x2_t b, int32_t gain) {
        const int32x4_t g = vdupq_n_s32(gain);
        const int64x2_t ta = vshrq_n_s64(a, 14);
        const int64x2_t tb = vshrq_n_s64(b, 14);
        const int32x4_t rest = vmovn_high_s64(vmovn_s64(ta), tb);
        const int32x4_t high = vrshrn_high_n_s64(vrshrn_n_s64(ta, 32), tb, 32);
        const int64x2_t ra =
            vaddq_s64(vmull_s32(vget_low_s32(rest), vget_low_s32(g)),
                      vshlq_n_s64(vmull_s32(vget_low_s32(high), vget_low_s32(g)), 32));
        const int64x2_t rb =
            vaddq_s64(vmull_high_s32(rest, g), vshlq_n_s64(vmull_high_s32(high, g), 32));
        return vqrshrn_high_n_s64(vqrshrn_n_s64(ra, 15), rb, 15);
    }
};

}  // namespace roduvivir
