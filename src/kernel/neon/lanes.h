// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Lane idioms the NEON kernels share (NEON is always present on 64-bit ARM).
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "kernel/force_inline.h"
#include "kernel/unrolled.h"

namespace roduvivir::neon {

// The lanes of a vector in reverse order.
RODUVIVIR_INLINE inline int16x8_t reverse(int16x8_t v) {
    const int16x8_t r = vrev64q_s16(v);
    return vextq_s16(r, r, 4);
}
RODUVIVIR_INLINE inline int16x4_t reverse(int16x4_t v) { return vrev64_s16(v); }
RODUVIVIR_INLINE inline int32x4_t reverse(int32x4_t v) {
    const int32x4_t r = vrev64q_s32(v);
    return vextq_s32(r, r, 2);
}
RODUVIVIR_INLINE inline int64x2_t reverse(int64x2_t v) { return vextq_s64(v, v, 1); }

// The frames of HC samples (one or two) of a vector in reverse order, each
// frame's samples kept in theirs.
template <unsigned HC>
RODUVIVIR_INLINE inline int16x8_t reverse_frames(int16x8_t v) {
    if constexpr (HC == 1) {
        return reverse(v);
    } else {
        return vreinterpretq_s16_s32(reverse(vreinterpretq_s32_s16(v)));
    }
}
template <unsigned HC>
RODUVIVIR_INLINE inline int32x4_t reverse_frames(int32x4_t v) {
    if constexpr (HC == 1) {
        return reverse(v);
    } else {
        return vreinterpretq_s32_s64(reverse(vreinterpretq_s64_s32(v)));
    }
}

// One vector of samples, by sample type.
RODUVIVIR_INLINE inline int16x8_t load(const int16_t *p) { return vld1q_s16(p); }
RODUVIVIR_INLINE inline int32x4_t load(const int32_t *p) { return vld1q_s32(p); }
RODUVIVIR_INLINE inline void store(int16_t *p, int16x8_t v) { vst1q_s16(p, v); }
RODUVIVIR_INLINE inline void store(int32_t *p, int32x4_t v) { vst1q_s32(p, v); }

// One load of n (2 to 4) consecutive vectors.
template <unsigned n>
RODUVIVIR_INLINE inline auto load_multiple(const int16_t *p) {
    if constexpr (n == 4) {
        return vld1q_s16_x4(p);
    } else if constexpr (n == 3) {
        return vld1q_s16_x3(p);
    } else {
        return vld1q_s16_x2(p);
    }
}
template <unsigned n>
RODUVIVIR_INLINE inline auto load_multiple(const int32_t *p) {
    if constexpr (n == 4) {
        return vld1q_s32_x4(p);
    } else if constexpr (n == 3) {
        return vld1q_s32_x3(p);
    } else {
        return vld1q_s32_x2(p);
    }
}

// v[0 ... G) = G consecutive vectors from p, in loads of up to four registers.
template <unsigned G, class V, class S>
RODUVIVIR_INLINE inline void load_vectors(const S *p, V *v) {
    constexpr unsigned per = 16 / sizeof(S);
    unrolled<(G + 3) / 4>([&](auto i) RODUVIVIR_INLINE {
        constexpr unsigned g = decltype(i)::value * 4;
        constexpr unsigned n = G - g < 4 ? G - g : 4;
        if constexpr (n == 1) {
            v[g] = load(p + g * per);
        } else {
            const auto t = load_multiple<n>(p + g * per);
            unrolled<n>([&](auto j) RODUVIVIR_INLINE { v[g + j] = t.val[j]; });
        }
    });
}

// All ones in the first `lanes` lanes (0 to 8), zero in the rest.
RODUVIVIR_INLINE inline int16x8_t first_lanes(uint32_t lanes) {
    const int16x8_t index = {0, 1, 2, 3, 4, 5, 6, 7};
    return vreinterpretq_s16_u16(vcltq_s16(index, vdupq_n_s16(static_cast<int16_t>(lanes))));
}

// a + the products c * s, each shifted right by 8 before it is added (one
// shift-and-add per four products).
RODUVIVIR_INLINE inline int32x4_t add_shifted_products(int32x4_t a, int16x8_t c, int16x8_t s) {
    a = vsraq_n_s32(a, vmull_s16(vget_low_s16(c), vget_low_s16(s)), 8);
    return vsraq_n_s32(a, vmull_high_s16(c, s), 8);
}
RODUVIVIR_INLINE inline int32x4_t add_shifted_products(int32x4_t a, int16x4_t c, int16x4_t s) {
    return vsraq_n_s32(a, vmull_s16(c, s), 8);
}
RODUVIVIR_INLINE inline int32x4_t shifted_products(int16x4_t c, int16x4_t s) {
    return vshrq_n_s32(vmull_s16(c, s), 8);
}

// The pairs s c1 + f c2 of four lanes, exact in 32 bits; and a + each of
// the pairs of eight lanes shifted right by 8.
RODUVIVIR_INLINE inline int32x4_t pair_products(int16x4_t s, int16x4_t f, int16x4_t c1,
                                                int16x4_t c2) {
    return vmlal_s16(vmull_s16(s, c1), f, c2);
}
RODUVIVIR_INLINE inline int32x4_t add_shifted_pairs(int32x4_t a, int16x8_t s, int16x8_t f,
                                                    int16x8_t c1, int16x8_t c2) {
    a = vsraq_n_s32(a, pair_products(vget_low_s16(s), vget_low_s16(f), vget_low_s16(c1),
                                     vget_low_s16(c2)),
                    8);
    return vsraq_n_s32(a, vmlal_high_s16(vmull_high_s16(s, c1), f, c2), 8);
}

// The 64-bit products c * s, summed in pairs; and a plus them.
RODUVIVIR_INLINE inline int64x2_t products(int32x4_t c, int32x4_t s) {
    return vmlal_high_s32(vmull_s32(vget_low_s32(c), vget_low_s32(s)), c, s);
}
RODUVIVIR_INLINE inline int64x2_t add_products(int64x2_t a, int32x4_t c, int32x4_t s) {
    a = vmlal_s32(a, vget_low_s32(c), vget_low_s32(s));
    return vmlal_high_s32(a, c, s);
}

// b + ((r * d) >> 7) for a fraction r of 0 to 127 given as r << 8: the
// doubling high half of d * (r << 8) is that product shifted by 7, rounded
// toward minus infinity, and never saturates (r << 8 is below 32768).
RODUVIVIR_INLINE inline int16x8_t interpolate(int16x8_t b, int16x8_t d, int16x8_t r8) {
    return vaddq_s16(b, vqdmulhq_s16(d, r8));
}

RODUVIVIR_INLINE inline int16x4_t interpolate(int16x4_t b, int16x4_t d, int16x4_t r8) {
    return vadd_s16(b, vqdmulh_s16(d, r8));
}

// The 16-bit operations of a few kernels written once for eight and four
// lanes: overloads by vector type.
RODUVIVIR_INLINE inline int16x8_t add(int16x8_t a, int16x8_t b) { return vaddq_s16(a, b); }
RODUVIVIR_INLINE inline int16x4_t add(int16x4_t a, int16x4_t b) { return vadd_s16(a, b); }
RODUVIVIR_INLINE inline int16x8_t sub(int16x8_t a, int16x8_t b) { return vsubq_s16(a, b); }
RODUVIVIR_INLINE inline int16x4_t sub(int16x4_t a, int16x4_t b) { return vsub_s16(a, b); }
RODUVIVIR_INLINE inline int16x8_t bit_and(int16x8_t a, int16x8_t b) { return vandq_s16(a, b); }
RODUVIVIR_INLINE inline int16x4_t bit_and(int16x4_t a, int16x4_t b) { return vand_s16(a, b); }
// All ones where a < 0, a < b; select(m, a, b): a where m is all ones, else b.
RODUVIVIR_INLINE inline int16x8_t negative(int16x8_t a) {
    return vreinterpretq_s16_u16(vcltzq_s16(a));
}
RODUVIVIR_INLINE inline int16x4_t negative(int16x4_t a) {
    return vreinterpret_s16_u16(vcltz_s16(a));
}
RODUVIVIR_INLINE inline int16x8_t less(int16x8_t a, int16x8_t b) {
    return vreinterpretq_s16_u16(vcltq_s16(a, b));
}
RODUVIVIR_INLINE inline int16x4_t less(int16x4_t a, int16x4_t b) {
    return vreinterpret_s16_u16(vclt_s16(a, b));
}
RODUVIVIR_INLINE inline int16x8_t select(int16x8_t m, int16x8_t a, int16x8_t b) {
    return vbslq_s16(vreinterpretq_u16_s16(m), a, b);
}
RODUVIVIR_INLINE inline int16x4_t select(int16x4_t m, int16x4_t a, int16x4_t b) {
    return vbsl_s16(vreinterpret_u16_s16(m), a, b);
}

// The lane sums of a, b, c and d, in that order.
RODUVIVIR_INLINE inline int32x4_t lane_sums(int32x4_t a, int32x4_t b, int32x4_t c, int32x4_t d) {
    return vpaddq_s32(vpaddq_s32(a, b), vpaddq_s32(c, d));
}
RODUVIVIR_INLINE inline int64x2_t lane_sums(int64x2_t a, int64x2_t b) { return vpaddq_s64(a, b); }

// Transposes eight rows of eight 16-bit lanes: lane t of v[i] goes to lane i
// of v[t].
RODUVIVIR_INLINE inline void transpose8x8(int16x8_t v[8]) {
    int16x8_t a[8];
    for (int i = 0; i < 8; i += 2) {
        a[i] = vtrn1q_s16(v[i], v[i + 1]);
        a[i + 1] = vtrn2q_s16(v[i], v[i + 1]);
    }
    int32x4_t b[8];
    for (int i = 0; i < 8; i += 4) {
        for (int j = 0; j < 2; ++j) {
            const int32x4_t lo = vreinterpretq_s32_s16(a[i + j]);
            const int32x4_t hi = vreinterpretq_s32_s16(a[i + j + 2]);
            b[i + j] = vtrn1q_s32(lo, hi);
            b[i + j + 2] = vtrn2q_s32(lo, hi);
        }
    }
    for (int j = 0; j < 4; ++j) {
        const int64x2_t lo = vreinterpretq_s64_s32(b[j]);
        const int64x2_t hi = vreinterpretq_s64_s32(b[j + 4]);
        v[j] = vreinterpretq_s16_s64(vtrn1q_s64(lo, hi));
        v[j + 4] = vreinterpretq_s16_s64(vtrn2q_s64(lo, hi));
    }
}

}  // namespace roduvivir::neon
