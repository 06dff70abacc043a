// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// NEON output frames of the downsampling arbitrary-ratio kernels (cut-off
// scales below 32768), from a table of the derived filter laid out for the
// call's scale (arb_stride_table.h); a frame's wings read it a group of taps at a
// time. Products as in the inner filters: 16-bit samples, 32-bit products
// each shifted by 8; 32-bit samples, 64-bit products.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <type_traits>

#include "arb/arb_kernel.h"
#include "arb/derived_table.h"
#include "kernel/channel_layout.h"
#include "kernel/neon/arb_finish.h"
#include "kernel/neon/arb_stride_table.h"
#include "kernel/neon/lanes.h"
#include "kernel/sample_width.h"
#include "kernel/unrolled.h"

namespace roduvivir {

// A wing's coefficients, a group at a time in tap order, for a wing starting
// at q0 whose first entry not read is limit.
struct NeonStrideWing {
    uint32_t start;     // I
    int16x8_t r8;       // r << 8
    int16x8_t room;     // limit - I: the taps with D_j + e_j below it are read
    NeonStrideWing(uint32_t q0, uint32_t limit)
        : start(q0 >> 7),
          r8(vdupq_n_s16(static_cast<int16_t>((q0 & 127) << 8))),
          room(vdupq_n_s16(static_cast<int16_t>(limit - (q0 >> 7)))) {}

    // Full group g (Lanes 8) or the half group after the full ones (4).
    template <unsigned Lanes, bool Masked>
    [[gnu::always_inline]] auto coefficients(const NeonStrideTable &t, uint32_t g) const {
        const int16_t *rows = t.rows_of + g * t.shape.rows * 8 + start * Lanes;
        auto lanes = [](int16x8_t v) {
            if constexpr (Lanes == 8) {
                return v;
            } else {
                return vget_low_s16(v);
            }
        };
        const auto r = [&] {
            if constexpr (Lanes == 8) {
                return vld1q_s16_x3(rows);
            } else {
                return vld1_s16_x3(rows);
            }
        }();
        const auto u8 = neon::add(lanes(r8), lanes(t.fraction8[g]));
        // u >= 128: the tap's point is in the next row; its fraction is u - 128.
        const auto next = neon::negative(u8);
        const auto fraction = neon::bit_and(u8, lanes(vdupq_n_s16(0x7F00)));
        const auto h = neon::select(next, r.val[1], r.val[0]);
        const auto dh = neon::select(next, neon::sub(r.val[2], r.val[1]), neon::sub(r.val[1], r.val[0]));
        const auto cf = neon::interpolate(h, dh, fraction);
        if constexpr (!Masked) return cf;
        const auto point = neon::sub(lanes(t.entry[g]), next);
        return neon::bit_and(cf, neon::less(point, lanes(room)));
    }
};

// A frame's sums over a group of taps at a time; Backward: the taps' frames
// run down from the last lane's.
template <class W, unsigned HC>
struct NeonStrideSums;

template <unsigned HC>
struct NeonStrideSums<Width16, HC> {
    int32x4_t a[HC];
    NeonStrideSums() {
        for (unsigned ch = 0; ch < HC; ++ch) a[ch] = vdupq_n_s32(0);
    }
    template <bool Backward, class C>
    [[gnu::always_inline]] void add(C cf, const int16_t *s) {
        const C c = Backward ? neon::reverse(cf) : cf;
        if constexpr (std::is_same_v<C, int16x8_t>) {
            if constexpr (HC == 1) {
                a[0] = neon::add_shifted_products(a[0], c, vld1q_s16(s));
            } else {
                const int16x8x2_t lr = vld2q_s16(s);
                a[0] = neon::add_shifted_products(a[0], c, lr.val[0]);
                a[1] = neon::add_shifted_products(a[1], c, lr.val[1]);
            }
        } else if constexpr (HC == 1) {
            a[0] = neon::add_shifted_products(a[0], c, vld1_s16(s));
        } else {
            const int16x4x2_t lr = vld2_s16(s);
            a[0] = neon::add_shifted_products(a[0], c, lr.val[0]);
            a[1] = neon::add_shifted_products(a[1], c, lr.val[1]);
        }
    }
    void store(int32x4_t *acc) const {
        for (unsigned ch = 0; ch < HC; ++ch) acc[ch] = a[ch];
    }
};

// 32-bit: two accumulators; stereo multiplies each frame's two samples by
// its tap's coefficient lane, so that the sums come out as a left, right pair.
template <unsigned HC>
struct NeonStrideSums<Width32, HC> {
    int64x2_t a[2] = {vdupq_n_s64(0), vdupq_n_s64(0)};
    template <bool Backward, class C>
    [[gnu::always_inline]] void add(C cf, const int32_t *s) {
        constexpr unsigned kLanes = std::is_same_v<C, int16x8_t> ? 8 : 4;
        // Mono: reversed before widening (the frames run down); stereo picks
        // each frame's coefficient lane, reversed or not.
        const C w = HC == 1 && Backward ? neon::reverse(cf) : cf;
        int32x4_t c[kLanes / 4];
        if constexpr (kLanes == 8) {
            c[0] = vmovl_s16(vget_low_s16(w));
            c[1] = vmovl_high_s16(w);
        } else {
            c[0] = vmovl_s16(w);
        }
        if constexpr (HC == 1) {
            unrolled<kLanes / 4>([&](auto v) { a[v % 2] = neon::add_products(a[v % 2], c[v], vld1q_s32(s + 4 * v)); });
        } else {
            unrolled<kLanes / 2>([&](auto v) {
                const int32x4_t lr = vld1q_s32(s + 4 * v);
                constexpr unsigned t0 = Backward ? kLanes - 1 - 2 * v : 2 * v;
                constexpr unsigned t1 = Backward ? kLanes - 2 - 2 * v : 2 * v + 1;
                a[0] = vmlal_laneq_s32(a[0], vget_low_s32(lr), c[t0 / 4], t0 % 4);
                a[1] = vmlal_high_laneq_s32(a[1], lr, c[t1 / 4], t1 % 4);
            });
        }
    }
    void store(int64x2_t *acc) const { acc[0] = vaddq_s64(a[0], a[1]); }
};

// Full, Half: the table's groups, for the scales whose groups all but the
// last are unmasked (the frame's groups then unroll); Full 0: any scale.
template <unsigned Full, unsigned Half>
struct NeonStrideBlocks {
    static bool serves(const Zelvor_Instance *inst, uint32_t out_frames, uint32_t frames_in) {
        const uint32_t scale = inst->phase_count;
        if (scale < kStrideMinScale || scale >= 32768) return false;
        if constexpr (Full > 0) {
            const StrideShape shape(scale);
            if (shape.full != Full || shape.half != Half) return false;
            if (unmasked_groups(scale) != (Half ? Full : Full - 1)) return false;
        }
        const uint64_t step = static_cast<uint32_t>(inst->phase_step);
        const uint64_t reach = (uint64_t{frames_in} << 15) / (step > 0 ? step : 1);
        return reach >= kStrideMinFrames && out_frames >= kStrideMinFrames;
    }

    template <class W, Layout L>
    struct Frames {
        static constexpr unsigned HC = history_channels<L>;
        // 32-bit stereo sums come out as left, right pairs. One frame per
        // step: a frame holds most of the registers already.
        static constexpr bool kPairs = std::is_same_v<W, Width32> && HC == 2;
        static constexpr unsigned kBlock = 1;
        using Sample = typename W::Sample;
        using Acc = typename NeonArbAcc<W>::Vector;

        explicit Frames(const Zelvor_Instance *inst)
            : x(static_cast<const Sample *>(inst->history)),
              step(static_cast<uint32_t>(inst->phase_step)),
              gain(inst->gain),
              table(inst->phase_count) {}

        template <unsigned N>
        [[gnu::flatten]] Sample *write(ArbCursor &at, Sample *out) const {
            Acc acc[kPairs ? N : N * HC];
            unrolled<N>([&](auto m) {
                frame(at.k, at.f, acc + m * (kPairs ? 1 : HC));
                at.advance(step);
            });
            if constexpr (kPairs) {
                return finish_sums<L, N>(acc, gain, out);
            } else {
                return finish_frames<L, N>(acc, gain, out);
            }
        }

    private:
        [[gnu::always_inline]] void frame(uint32_t k, uint32_t f, Acc *acc) const {
            const uint32_t s = table.scale;
            const NeonStrideWing left((f * s) >> 15, kHalfFilterPoints);
            const NeonStrideWing right(((32768 - f) * s) >> 15, kHalfFilterPoints - 1);
            NeonStrideSums<W, HC> sums;
            // Left group g weights frames k - 8 g - lanes ... k - 1 - 8 g, its
            // taps backward; right group g frames k + 8 g on.
            const Sample *x_k = x + uint64_t{k} * HC;
            if constexpr (Full > 0) {
                constexpr unsigned kUnmasked = Half ? Full : Full - 1;
                unrolled<kUnmasked>([&](auto g) { group<8, false>(left, right, x_k, g, sums); });
                if constexpr (Half) {
                    group<4, true>(left, right, x_k, Full, sums);
                } else {
                    group<8, true>(left, right, x_k, Full - 1, sums);
                }
            } else {
                uint32_t g = 0;
                for (; g < table.masked; ++g) group<8, false>(left, right, x_k, g, sums);
                for (; g < table.shape.full; ++g) group<8, true>(left, right, x_k, g, sums);
                if (table.shape.half) group<4, true>(left, right, x_k, g, sums);
            }
            sums.store(acc);
        }

        template <unsigned Lanes, bool Masked>
        [[gnu::always_inline]] void group(const NeonStrideWing &left, const NeonStrideWing &right,
                                          const Sample *x_k, uint32_t g,
                                          NeonStrideSums<W, HC> &sums) const {
            sums.template add<true>(left.coefficients<Lanes, Masked>(table, g), x_k - (8 * g + Lanes) * HC);
            sums.template add<false>(right.coefficients<Lanes, Masked>(table, g), x_k + 8 * g * HC);
        }

        const Sample *x;
        uint32_t step;
        int32_t gain;
        NeonStrideTable table;
    };
};

}  // namespace roduvivir
