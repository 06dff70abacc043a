// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// NEON wing sums for the arbitrary-ratio kernels. 16-bit: 32-bit products,
// each shifted by 8 before it is added, as the inner filters do. 32-bit:
// unshifted 64-bit products, whose sum does not depend on the order. Stereo
// histories are split into channels by vld2.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <type_traits>

#include "arb/arb_wing_filter.h"
#include "kernel/neon/lanes.h"
#include "kernel/sample_width.h"

namespace roduvivir {

// Computes one output frame's filter sum per history channel, as a left wing walking back from a
// centre position plus a right wing walking forward from it. Both wings add into the same vector
// accumulator per channel, which is reduced to a scalar only after the second loop. The sample
// width picks the branch: eight taps a step for Width16, four otherwise.
struct NeonArbSum {
    // Overwrites acc[0 ... HC) rather than adding to it; zero counts give zero sums. Counts are in
    // taps and act as if rounded up to the step: nl = 12 takes 16 taps in the 16-bit branch, so
    // coefficients and samples must be readable that far.
    template <class W, unsigned HC>
    static void wings(const int16_t *left, uint32_t nl, const int16_t *right, uint32_t nr,
                      const typename W::Sample *at, typename W::Acc *acc) {
        if constexpr (std::is_same_v<W, Width16>) {
            int32x4_t a[HC];
            for (unsigned ch = 0; ch < HC; ++ch) a[ch] = vdupq_n_s32(0);
            for (uint32_t j = 0; j < nl; j += 8) {
                const int16x8_t c = vld1q_s16(left + j);
                if constexpr (HC == 1) {
                    // left[0] belongs to the sample just before at: for j = 0 the load covers
                    // at[-8] to at[-1], and reversing puts at[-1] in lane 0.
                    a[0] = neon::add_shifted_products(a[0], c, neon::reverse(vld1q_s16(at - j - 8)));
                } else {
                    const int16x8x2_t s = vld2q_s16(at - 2 * (j + 8));
                    a[0] = neon::add_shifted_products(a[0], c, neon::reverse(s.val[0]));
                    a[1] = neon::add_shifted_products(a[1], c, neon::reverse(s.val[1]));
                }
            }
            for (uint32_t j = 0; j < nr; j += 8) {
                const int16x8_t c = vld1q_s16(right + j);
                if constexpr (HC == 1) {
                    a[0] = neon::add_shifted_products(a[0], c, vld1q_s16(at + j));
                } else {
                    // j counts frames, hence the factor 2: j = 8 reads at[16] to at[31], frames 8
                    // to 15. The right wing starts at frame 0 and ascends, so nothing is reversed.
                    const int16x8x2_t s = vld2q_s16(at + 2 * j);
                    a[0] = neon::add_shifted_products(a[0], c, s.val[0]);
                    a[1] = neon::add_shifted_products(a[1], c, s.val[1]);
                }
            }
            for (unsigned ch = 0; ch < HC; ++ch) acc[ch] = vaddvq_s32(a[ch]);
        } else {
            int64x2_t a[HC];
            for (unsigned ch = 0; ch < HC; ++ch) a[ch] = vdupq_n_s64(0);
            for (uint32_t j = 0; j < nl; j += 4) {
                // Coefficients are stored as 16 bits at both widths and are widened here to match
                // the sample lanes.
                const int32x4_t c = vmovl_s16(vld1_s16(left + j));
                if constexpr (HC == 1) {
                    a[0] = neon::add_products(a[0], c, neon::reverse(vld1q_s32(at - j - 4)));
                } else {
                    const int32x4x2_t s = vld2q_s32(at - 2 * (j + 4));
                    a[0] = neon::add_products(a[0], c, neon::reverse(s.val[0]));
                    a[1] = neon::add_products(a[1], c, neon::reverse(s.val[1]));
                }
            }
            for (uint32_t j = 0; j < nr; j += 4) {
                const int32x4_t c = vmovl_s16(vld1_s16(right + j));
                if constexpr (HC == 1) {
                    a[0] = neon::add_products(a[0], c, vld1q_s32(at + j));
                } else {
                    const int32x4x2_t s = vld2q_s32(at + 2 * j);
                    a[0] = neon::add_products(a[0], c, s.val[0]);
                    a[1] = neon::add_products(a[1], c, s.val[1]);
                }
            }
            for (unsigned ch = 0; ch < HC; ++ch) acc[ch] = vaddvq_s64(a[ch]);
        }
    }
};

}  // namespace roduvivir
