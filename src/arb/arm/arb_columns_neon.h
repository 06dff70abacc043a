// NEON coefficient forming from a column table row: b + ((r * d) >> 7) for
// eight lanes at a time, the 32-bit products narrowed by their shift (the
// shifted product fits 16 bits, being at most |d|).
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "arb/arb_vector_tables.h"

namespace roduvivir {

struct NeonColumnForm {
    static void coefficients(const int16_t *row, int16_t r, int16_t *cf) {
        const int16x8_t rr = vdupq_n_s16(r);
        for (uint32_t lane = 0; lane < kColumnLanes; lane += 8) {
            const int16x8_t b = vld1q_s16(row + column_base_offset(lane));
            const int16x8_t d = vld1q_s16(row + column_delta_offset(lane));
            const int16x4_t lo = vshrn_n_s32(vmull_s16(vget_low_s16(rr), vget_low_s16(d)), 7);
            const int16x8_t t = vshrn_high_n_s32(lo, vmull_high_s16(rr, d), 7);
            vst1q_s16(cf + lane, vaddq_s16(b, t));
        }
    }
};

}  // namespace roduvivir
