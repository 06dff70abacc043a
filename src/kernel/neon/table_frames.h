// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// NEON sums of single table frames: the history read as it lies, stereo
// split by vld2 and the future side reversed per load.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <type_traits>

#include "fast/table_gather.h"
#include "kernel/neon/lanes.h"
#include "kernel/sample_width.h"

namespace roduvivir {

struct NeonTableFrames {
    // Sums taps k < n (n a multiple of 8) into acc per channel; coefficients
    // at k >= taps are zero. past: the first of the ascending samples; top:
    // the last, read downward.
    template <class W, unsigned HC>
    RODUVIVIR_INLINE static void sum(uint32_t n, uint32_t taps, const int16_t *cp,
                                     const int16_t *cf, const typename W::Sample *past,
                                     const typename W::Sample *top, typename W::Acc *acc) {
        if constexpr (std::is_same_v<W, Width16>) {
            if constexpr (HC == 1) {
                acc[0] = mono16(cp, cf, n, past, top);
            } else {
                stereo16(cp, cf, n, past, top, acc);
            }
        } else {
            // Four taps per step: no need to go past the taps rounded up to 4.
            const uint32_t n4 = n < round_up(taps, 4) ? n : round_up(taps, 4);
            if constexpr (HC == 1) {
                acc[0] = mono32(cp, cf, n4, past, top);
            } else {
                stereo32(cp, cf, n4, past, top, acc);
            }
        }
    }

private:
    // Single frames: past ascending, top read downward.
    RODUVIVIR_INLINE static int32_t mono16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                           const int16_t *past, const int16_t *top) {
        int32x4_t acc = vdupq_n_s32(0);
        for (uint32_t k = 0; k < padded; k += 8) {
            acc = neon::add_shifted_pairs(acc, vld1q_s16(past + k),
                                          neon::reverse(vld1q_s16(top - k - 7)),
                         vld1q_s16(cp + k), vld1q_s16(cf + k));
        }
        return vaddvq_s32(acc);
    }

    RODUVIVIR_INLINE static void stereo16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                          const int16_t *past, const int16_t *top, int32_t *lr) {
        int32x4_t left = vdupq_n_s32(0);
        int32x4_t right = vdupq_n_s32(0);
        for (uint32_t k = 0; k < padded; k += 8) {
            const int16x8x2_t s = vld2q_s16(past + 2 * k);
            const int16x8x2_t f = vld2q_s16(top - 2 * (k + 7));
            const int16x8_t c1 = vld1q_s16(cp + k);
            const int16x8_t c2 = vld1q_s16(cf + k);
            left = neon::add_shifted_pairs(left, s.val[0], neon::reverse(f.val[0]), c1, c2);
            right = neon::add_shifted_pairs(right, s.val[1], neon::reverse(f.val[1]), c1, c2);
        }
        lr[0] = vaddvq_s32(left);
        lr[1] = vaddvq_s32(right);
    }

    RODUVIVIR_INLINE static int64_t mono32(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                           const int32_t *past, const int32_t *top) {
        int64x2_t acc = vdupq_n_s64(0);
        for (uint32_t k = 0; k < padded; k += 4) {
            acc = neon::add_products(acc, vld1q_s32(past + k), vmovl_s16(vld1_s16(cp + k)));
            acc = neon::add_products(acc, neon::reverse(vld1q_s32(top - k - 3)),
                                     vmovl_s16(vld1_s16(cf + k)));
        }
        return vaddvq_s64(acc);
    }

    RODUVIVIR_INLINE static void stereo32(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                          const int32_t *past, const int32_t *top, int64_t *lr) {
        int64x2_t left = vdupq_n_s64(0);
        int64x2_t right = vdupq_n_s64(0);
        for (uint32_t k = 0; k < padded; k += 4) {
            const int32x4x2_t s = vld2q_s32(past + 2 * k);
            const int32x4x2_t f = vld2q_s32(top - 2 * (k + 3));
            const int32x4_t c1 = vmovl_s16(vld1_s16(cp + k));
            const int32x4_t c2 = vmovl_s16(vld1_s16(cf + k));
            left = neon::add_products(neon::add_products(left, s.val[0], c1),
                                      neon::reverse(f.val[0]), c2);
            right = neon::add_products(neon::add_products(right, s.val[1], c1),
                                       neon::reverse(f.val[1]), c2);
        }
        lr[0] = vaddvq_s64(left);
        lr[1] = vaddvq_s64(right);
    }
};

}  // namespace roduvivir
