// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// NEON frame filter over the pair table, for cut-off scales other than 32768
// (downsampling), where a wing's table indices are q0 + j * scale apart. Four
// taps at a time: one 32-bit load fetches h and dh of each; 128 h plus the
// difference product, shifted by 7, is exactly the inner filter's
// h + ((frac * dh) >> 7); lanes past the wing's end are masked to zero. The
// left wing's lanes run backward through the taps so that its samples are
// loaded ascending. Products as in the inner filters: 16-bit samples, 32-bit
// products each shifted by 8 (the coefficients fit 16 bits); 32-bit samples,
// 64-bit products.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <type_traits>

#include "arb/arb_vector_tables.h"
#include "arb/derived_table.h"
#include "kernel/neon/lanes.h"
#include "kernel/sample_width.h"

namespace roduvivir {

struct NeonPairFilter {
    template <class W, unsigned HC>
    static void frame(const int16_t *, const int16_t *, const typename W::Sample *x, uint32_t k,
                      uint32_t f, uint32_t scale, typename W::Acc *acc) {
        const typename W::Sample *at = x + static_cast<uint64_t>(k) * HC;
        Sums<W> sums;
        wing<W, HC, true>(sums, (f * scale) >> 15, scale, kHalfFilterPoints, at);
        wing<W, HC, false>(sums, ((32768 - f) * scale) >> 15, scale, kHalfFilterPoints - 1, at);
        for (unsigned c = 0; c < HC; ++c) acc[c] = sums.total(c, HC);
    }

private:
    template <class W>
    struct Sums;

    template <class W>
        requires std::is_same_v<W, Width16>
    struct Sums<W> {
        int32x4_t ch[2] = {vdupq_n_s32(0), vdupq_n_s32(0)};
        void add(unsigned c, int16x4_t cf, int16x4_t s) {
            ch[c] = neon::add_shifted_products(ch[c], cf, s);
        }
        int32_t total(unsigned c, unsigned) const { return vaddvq_s32(ch[c]); }
    };

    // 64-bit lanes; mono adds its products into both.
    template <class W>
        requires std::is_same_v<W, Width32>
    struct Sums<W> {
        int64x2_t ch[2] = {vdupq_n_s64(0), vdupq_n_s64(0)};
        void add(unsigned c, int32x4_t cf, int32x4_t s) {
            ch[c] = neon::add_products(ch[c], cf, s);
        }
        int64_t total(unsigned c, unsigned hc) const {
            return hc == 1 ? vaddvq_s64(vaddq_s64(ch[0], ch[1])) : vaddvq_s64(ch[c]);
        }
    };

    template <class W, unsigned HC, bool Left>
    static void wing(Sums<W> &sums, uint32_t q0, uint32_t scale, uint32_t limit,
                     const typename W::Sample *at) {
        const uint32_t end = limit << 7;
        static constexpr uint32_t kForward[4] = {0, 1, 2, 3};
        static constexpr uint32_t kBackward[4] = {3, 2, 1, 0};
        uint32x4_t q = vmlaq_n_u32(vdupq_n_u32(q0), vld1q_u32(Left ? kBackward : kForward), scale);
        const uint32x4_t q_step = vdupq_n_u32(4 * scale);
        const uint32x4_t endv = vdupq_n_u32(end);
        const int32_t *pairs = reinterpret_cast<const int32_t *>(kArbPairTable);
        for (uint32_t j = 0, qj = q0; qj < end; j += 4, qj += 4 * scale) {
            int32_t e4[4];
            for (uint32_t t = 0, qt = qj; t < 4; ++t, qt += scale) e4[Left ? 3 - t : t] = pairs[qt >> 7];
            const int32x4_t e = vld1q_s32(e4);
            const int32x4_t h128 = vshrq_n_s32(vshlq_n_s32(e, 16), 9);
            const int32x4_t frac = vreinterpretq_s32_u32(vandq_u32(q, vdupq_n_u32(127)));
            int32x4_t cf = vshrq_n_s32(vmlaq_s32(h128, frac, vshrq_n_s32(e, 16)), 7);
            cf = vandq_s32(cf, vreinterpretq_s32_u32(vcltq_u32(q, endv)));
            q = vaddq_u32(q, q_step);
            // First frame of the four, in ascending order.
            const int64_t first = Left ? -4 - static_cast<int64_t>(j) : static_cast<int64_t>(j);
            const typename W::Sample *s = at + first * HC;
            if constexpr (std::is_same_v<W, Width16>) {
                const int16x4_t c16 = vmovn_s32(cf);
                if constexpr (HC == 1) {
                    sums.add(0, c16, vld1_s16(s));
                } else {
                    const int16x4x2_t v = vld2_s16(s);
                    sums.add(0, c16, v.val[0]);
                    sums.add(1, c16, v.val[1]);
                }
            } else if constexpr (HC == 1) {
                sums.add(j / 4 % 2, cf, vld1q_s32(s));
            } else {
                const int32x4x2_t v = vld2q_s32(s);
                sums.add(0, cf, v.val[0]);
                sums.add(1, cf, v.val[1]);
            }
        }
    }
};

}  // namespace roduvivir
