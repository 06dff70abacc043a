// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// NEON layouts of the table's rows for the block form: the interleaved
// rows of both sides of a phase pair, and the tails of rows
// (PhaseRows::build_tails()).
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <type_traits>

#include "fast/table_gather.h"
#include "kernel/neon/lanes.h"
#include "kernel/sample_width.h"

namespace roduvivir {

struct NeonTableRows {
    // Rows of interleave<W>(): per group of eight taps the past side's eight
    // coefficients, then the future side's (a last group of four zero from
    // its fifth lane on); 32-bit streams get them widened to 32 bits.
    template <class W>
    static constexpr uint32_t kPairedValues = std::is_same_v<W, Width16> ? 2 : 4;

    // The row of interleave<W>() for the rows cp and cf. A last group of four
    // reads eight entries of each: rows hold them (padded, or followed by
    // more).
    template <class W>
    static void interleave(uint32_t, uint32_t taps, const int16_t *cp, const int16_t *cf,
                           int16_t *out) {
        const uint32_t m = round_up(taps, 4);
        for (uint32_t k = 0; k < m; k += 8) {
            // Lanes from the taps on zero.
            const int16x8_t keep = neon::first_lanes(taps - k < 8 ? taps - k : 8);
            const int16x8_t a = vandq_s16(vld1q_s16(cp + k), keep);
            const int16x8_t b = vandq_s16(vld1q_s16(cf + k), keep);
            if constexpr (std::is_same_v<W, Width16>) {
                vst1q_s16(out + 2 * k, a);
                vst1q_s16(out + 2 * k + 8, b);
            } else {
                int32_t *wide = reinterpret_cast<int32_t *>(out) + 2 * k;
                vst1q_s32(wide, vmovl_s16(vget_low_s16(a)));
                vst1q_s32(wide + 4, vmovl_high_s16(a));
                vst1q_s32(wide + 8, vmovl_s16(vget_low_s16(b)));
                vst1q_s32(wide + 12, vmovl_high_s16(b));
            }
        }
    }

    // Tails of rows (PhaseRows::build_tails()): eight rows per step, the
    // taps loaded across the rows (every second entry for phases two apart)
    // and stored interleaved.
    static constexpr uint32_t kTailStepRows = 8;
    template <uint32_t G>
    static void tails_step(const int16_t *src, uint32_t q, uint32_t tail, int16_t *dst) {
        int16x8x4_t v;
        for (uint32_t i = 0; i < 4; ++i) {
            if (i >= tail) {
                v.val[i] = vdupq_n_s16(0);
            } else if constexpr (G == 1) {
                v.val[i] = vld1q_s16(src + uint64_t{i} * q);
            } else {
                v.val[i] = vld2q_s16(src + uint64_t{i} * q).val[0];
            }
        }
        vst4q_s16(dst, v);
    }
};

}  // namespace roduvivir
