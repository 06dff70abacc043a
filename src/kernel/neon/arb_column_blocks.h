// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// NEON output frames of the upsampling arbitrary-ratio kernels over the column
// table, two at a time. Each frame's 35 coefficients come from its row and
// fraction r as b + ((r * d) >> 7) (one doubling multiply-high per eight
// lanes), stay in registers, and meet the window x[k - 18] ... x[k + 17]
// ascending; the two frames then share one reduction, finish and store (32-bit
// stereo frames, whose sums come out as left, right pairs, go one at a time).
// More frames per step hold more registers than the core has. Products as in
// the inner filters: 16-bit samples, 32-bit products each shifted by 8; 32-bit
// samples, 64-bit products, whose sum does not depend on the order.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <type_traits>

#include "arb/arb_kernel.h"
#include "arb/arb_vector_tables.h"
#include "kernel/channel_layout.h"
#include "kernel/neon/arb_finish.h"
#include "kernel/neon/lanes.h"
#include "kernel/sample_width.h"
#include "kernel/unrolled.h"

namespace roduvivir {

struct NeonColumnBlocks {
    // A value the compiler must take as it comes: a row stride it cannot
    // see makes the row address one multiply-add rather than three shifts
    // and adds.
    static uint64_t opaque(uint64_t v) {
        asm("" : "+r"(v));
        return v;
    }

    // The row's bases and differences for lanes 0 to 39 (35 to 39 are zero),
    // and the fraction r as r << 8.
    struct Row {
        int16x8_t b[5], d[5];
        int16x8_t r8;
    };
    static Row row(uint32_t f, uint64_t row_bytes) {
        const int16_t *p = reinterpret_cast<const int16_t *>(
            reinterpret_cast<const unsigned char *>(kArbColumnTable) + column_row(f) * row_bytes);
        // Bases and differences alternate in blocks of 16 lanes, then 8.
        const int16x8x4_t lo = vld1q_s16_x4(p);
        const int16x8x4_t mid = vld1q_s16_x4(p + 32);
        const int16x8x2_t hi = vld1q_s16_x2(p + 64);
        return {{lo.val[0], lo.val[1], mid.val[0], mid.val[1], hi.val[0]},
                {lo.val[2], lo.val[3], mid.val[2], mid.val[3], hi.val[1]},
                vdupq_n_s16(static_cast<int16_t>((f & 127) << 8))};
    }

    // Lanes 0 to 35 of the coefficients b + ((r * d) >> 7), 16-bit: five
    // vectors of eight (the last half used). The sum fits 16 bits, lying
    // between two neighbouring points of the derived table.
    struct Lanes16 {
        int16x8_t c[5];
        explicit Lanes16(const Row &w) {
            unrolled<5>([&](auto v) { c[v] = neon::interpolate(w.b[v], w.d[v], w.r8); });
        }
    };
    // The same in 32-bit lanes, nine vectors of four: the widening adds of
    // base and difference product give them at no extra cost.
    struct Lanes32 {
        int32x4_t c[9];
        explicit Lanes32(const Row &w) {
            unrolled<4>([&](auto v) {
                const int16x8_t q = vqdmulhq_s16(w.d[v], w.r8);
                c[2 * v] = vaddl_s16(vget_low_s16(w.b[v]), vget_low_s16(q));
                c[2 * v + 1] = vaddl_high_s16(w.b[v], q);
            });
            c[8] = vaddl_s16(vget_low_s16(w.b[4]), vget_low_s16(vqdmulhq_s16(w.d[4], w.r8)));
        }
    };

    // One frame's accumulators, for fraction f, from its window w
    // (x[k - 18]); lanes 32 to 35 first, their four products starting each sum.
    template <unsigned HC>
    static void sums(uint32_t f, uint64_t row_bytes, const int16_t *w, int32x4_t *acc) {
        const Lanes16 k(row(f, row_bytes));
        const int16x4_t c4 = vget_low_s16(k.c[4]);
        if constexpr (HC == 1) {
            const int16x8x4_t s = vld1q_s16_x4(w);
            int32x4_t a = neon::shifted_products(c4, vld1_s16(w + 32));
            unrolled<4>([&](auto v) { a = neon::add_shifted_products(a, k.c[v], s.val[v]); });
            acc[0] = a;
        } else {
            const int16x4x2_t s4 = vld2_s16(w + 64);
            int32x4_t l = neon::shifted_products(c4, s4.val[0]);
            int32x4_t r = neon::shifted_products(c4, s4.val[1]);
            unrolled<4>([&](auto v) {
                const int16x8x2_t s = vld2q_s16(w + 16 * v);
                l = neon::add_shifted_products(l, k.c[v], s.val[0]);
                r = neon::add_shifted_products(r, k.c[v], s.val[1]);
            });
            acc[0] = l;
            acc[1] = r;
        }
    }

    template <unsigned HC>
    static void sums(uint32_t f, uint64_t row_bytes, const int32_t *w, int64x2_t *acc) {
        const Lanes32 k(row(f, row_bytes));
        if constexpr (HC == 1) {
            int64x2_t a = neon::products(k.c[8], vld1q_s32(w + 32));
            unrolled<4>([&](auto v) {
                const int32x4x2_t s = vld1q_s32_x2(w + 8 * v);
                a = neon::add_products(a, k.c[2 * v], s.val[0]);
                a = neon::add_products(a, k.c[2 * v + 1], s.val[1]);
            });
            acc[0] = a;
        } else {
            // Each frame's two samples times its coefficient (one lane) in
            // one multiply-accumulate: the sums come out as left, right
            // pairs. Even and odd frames apart.
            int64x2_t even = vdupq_n_s64(0), odd = vdupq_n_s64(0);
            unrolled<18>([&](auto j) {
                const int32x4_t s = vld1q_s32(w + 4 * j);
                even = vmlal_laneq_s32(even, vget_low_s32(s), k.c[j / 2], 2 * (j % 2));
                odd = vmlal_high_laneq_s32(odd, s, k.c[j / 2], 2 * (j % 2) + 1);
            });
            acc[0] = vaddq_s64(even, odd);
        }
    }

    template <class W, Layout L>
    struct Frames {
        static constexpr unsigned HC = history_channels<L>;
        // Frames share a reduction, finish and store two at a time; 32-bit
        // stereo frames come out of their sums as finished pairs already.
        static constexpr bool kPairs = std::is_same_v<W, Width32> && HC == 2;
        static constexpr unsigned kBlock = kPairs ? 1 : 2;
        using Sample = typename W::Sample;

        explicit Frames(const Zelvor_Instance *inst)
            : past(samples_before(static_cast<const Sample *>(inst->history), kColumnPastLanes * HC)),
              step(static_cast<uint32_t>(inst->phase_step)),
              gain(inst->gain) {}

        // Flattened and inlined: the frames' coefficients and sums stay in
        // registers, with either compiler.
        template <unsigned N>
        [[gnu::flatten, gnu::always_inline]] Sample *write(ArbCursor &at, Sample *out) const {
            typename NeonArbAcc<W>::Vector acc[kPairs ? N : N * HC];
            const Sample *const first = past;
            const uint32_t s = step;
            const uint64_t row_bytes = opaque(kColumnRowEntries * sizeof(int16_t));
            ArbCursor c = at;
            unrolled<N>([&](auto m) {
                sums<HC>(c.f, row_bytes, first + uint64_t{c.k} * HC, acc + m * (kPairs ? 1 : HC));
                c.advance(s);
            });
            at = c;
            if constexpr (kPairs) {
                return finish_sums<L, N>(acc, gain, out);
            } else {
                return finish_frames<L, N>(acc, gain, out);
            }
        }

        // Where the window of read frame 0 would start, kColumnPastLanes
        // frames before it; read frames start at hist_base, beyond that.
        const Sample *past;
        uint32_t step;
        int32_t gain;
    };
};

}  // namespace roduvivir
