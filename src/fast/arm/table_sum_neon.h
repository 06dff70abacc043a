// NEON sums for the table kernels (NEON is always present on 64-bit ARM).
// They accumulate; the caller adds any tail taps and finishes.
// 16-bit: vmull/vmlal form the exact two-product sum of each pair in 32-bit
// lanes, shifted by 8 before it is added, as the reference does. 32-bit:
// 64-bit multiply-accumulates of unshifted products, whose sum does not
// depend on the order. Stereo histories are split into channels by vld2.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <type_traits>

#include "fast/table_gather.h"
#include "interface/sample_width.h"

namespace roduvivir {

struct NeonTableSum {
    // No block form: the filter serves one frame at a time.
    template <class W, unsigned HC>
    static constexpr unsigned kBlockFrames = 0;

    // Sums taps k < n (n a multiple of 8) into acc per channel; coefficients
    // at k >= taps are zero. past: the first of the ascending samples; top:
    // the last, read downward.
    template <class W, unsigned HC>
    static void sum(uint32_t n, uint32_t taps, const int16_t *cp, const int16_t *cf,
                    const typename W::Sample *past, const typename W::Sample *top,
                    typename W::Acc *acc) {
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
    static int16x8_t reverse(int16x8_t v) {
        const int16x8_t r = vrev64q_s16(v);
        return vextq_s16(r, r, 4);
    }
    static int32x4_t reverse(int32x4_t v) {
        const int32x4_t r = vrev64q_s32(v);
        return vextq_s32(r, r, 2);
    }
    static int32x4_t pair_sums(int32x4_t acc, int16x8_t s, int16x8_t f, int16x8_t c1,
                               int16x8_t c2) {
        int32x4_t lo = vmull_s16(vget_low_s16(s), vget_low_s16(c1));
        lo = vmlal_s16(lo, vget_low_s16(f), vget_low_s16(c2));
        int32x4_t hi = vmull_high_s16(s, c1);
        hi = vmlal_high_s16(hi, f, c2);
        return vaddq_s32(vaddq_s32(acc, vshrq_n_s32(lo, 8)), vshrq_n_s32(hi, 8));
    }

    static int32_t mono16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                          const int16_t *past, const int16_t *top) {
        int32x4_t acc = vdupq_n_s32(0);
        for (uint32_t k = 0; k < padded; k += 8) {
            acc = pair_sums(acc, vld1q_s16(past + k), reverse(vld1q_s16(top - k - 7)),
                            vld1q_s16(cp + k), vld1q_s16(cf + k));
        }
        return vaddvq_s32(acc);
    }

    static void stereo16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                         const int16_t *past, const int16_t *top, int32_t *lr) {
        int32x4_t left = vdupq_n_s32(0);
        int32x4_t right = vdupq_n_s32(0);
        for (uint32_t k = 0; k < padded; k += 8) {
            const int16x8x2_t s = vld2q_s16(past + 2 * k);
            const int16x8x2_t f = vld2q_s16(top - 2 * (k + 7));
            const int16x8_t c1 = vld1q_s16(cp + k);
            const int16x8_t c2 = vld1q_s16(cf + k);
            left = pair_sums(left, s.val[0], reverse(f.val[0]), c1, c2);
            right = pair_sums(right, s.val[1], reverse(f.val[1]), c1, c2);
        }
        lr[0] = vaddvq_s32(left);
        lr[1] = vaddvq_s32(right);
    }

    static int64x2_t products(int64x2_t acc, int32x4_t s, int32x4_t c) {
        acc = vmlal_s32(acc, vget_low_s32(s), vget_low_s32(c));
        return vmlal_high_s32(acc, s, c);
    }

    static int64_t mono32(const int16_t *cp, const int16_t *cf, uint32_t padded,
                          const int32_t *past, const int32_t *top) {
        int64x2_t acc = vdupq_n_s64(0);
        for (uint32_t k = 0; k < padded; k += 4) {
            acc = products(acc, vld1q_s32(past + k), vmovl_s16(vld1_s16(cp + k)));
            acc = products(acc, reverse(vld1q_s32(top - k - 3)), vmovl_s16(vld1_s16(cf + k)));
        }
        return vaddvq_s64(acc);
    }

    static void stereo32(const int16_t *cp, const int16_t *cf, uint32_t padded,
                         const int32_t *past, const int32_t *top, int64_t *lr) {
        int64x2_t left = vdupq_n_s64(0);
        int64x2_t right = vdupq_n_s64(0);
        for (uint32_t k = 0; k < padded; k += 4) {
            const int32x4x2_t s = vld2q_s32(past + 2 * k);
            const int32x4x2_t f = vld2q_s32(top - 2 * (k + 3));
            const int32x4_t c1 = vmovl_s16(vld1_s16(cp + k));
            const int32x4_t c2 = vmovl_s16(vld1_s16(cf + k));
            left = products(products(left, s.val[0], c1), reverse(f.val[0]), c2);
            right = products(products(right, s.val[1], c1), reverse(f.val[1]), c2);
        }
        lr[0] = vaddvq_s64(left);
        lr[1] = vaddvq_s64(right);
    }
};

}  // namespace roduvivir
