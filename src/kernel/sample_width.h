// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The two sample widths the kernels run at. Each kernel algorithm is written
// once over one of these traits; the traits carry what differs between the
// widths: sample and accumulator types, where the products are shifted, and
// the final scaling, rounding and clamp.
#pragma once

#include <cstdint>

namespace roduvivir {

template <class T>
inline T clamp_to(int64_t v) {
    constexpr int64_t lo = INT64_C(-1) << (sizeof(T) * 8 - 1);
    constexpr int64_t hi = -(lo + 1);
    return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

// 32-bit wrapping product, for stages whose arithmetic is defined as 32-bit.
inline int32_t mul_wrap32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

struct Width16 {
    using Sample = int16_t;
    using Acc = int32_t;

    // Table path: both products of one pair are summed, then shifted by 8.
    static Acc table_pair(int32_t c_past, Sample x_past, int32_t c_future, Sample x_future) {
        return (c_past * x_past + c_future * x_future) >> 8;
    }
    // Only the gain's low 16 bits count; rounds half up at the last shift.
    static Sample table_finish(Acc acc, int32_t gain) {
        const int64_t scaled = static_cast<int64_t>(acc) * static_cast<int16_t>(gain);
        return clamp_to<Sample>(((scaled >> 16) + 16) >> 5);
    }

    // Arbitrary path: every product is shifted by 8 before it is added.
    static Acc arb_tap(int32_t cf, Sample x) { return (cf * x) >> 8; }
    // Rounds half up at the second shift by 8; the gain product is 32-bit.
    static Sample arb_finish(Acc acc, int32_t gain) {
        return clamp_to<Sample>(mul_wrap32((acc + 128) >> 8, gain) >> 13);
    }

    // Between the two samples by construction: no saturation needed.
    static Sample interp(Sample a, Sample b, int32_t frac15) {
        return static_cast<Sample>(a + (((b - a) * frac15) >> 15));
    }
};

struct Width32 {
    using Sample = int32_t;
    using Acc = int64_t;

    // Unshifted products: the sum is independent of the order of additions.
    static Acc table_pair(int32_t c_past, Sample x_past, int32_t c_future, Sample x_future) {
        return static_cast<Acc>(c_past) * x_past + static_cast<Acc>(c_future) * x_future;
    }
    static Sample table_finish(Acc acc, int32_t gain) { return finish(acc, gain); }

    static Acc arb_tap(int32_t cf, Sample x) { return static_cast<Acc>(cf) * x; }
    static Sample arb_finish(Acc acc, int32_t gain) { return finish(acc, gain); }

    // The difference is taken in 64 bits so that neighbours more than 2^31 - 1
    // apart still give a value between them rather than a wrapped one.
    static Sample interp(Sample a, Sample b, int32_t frac15) {
        const int64_t d = static_cast<int64_t>(b) - a;
        return static_cast<Sample>(a + ((d * frac15) >> 15));
    }

private:
    // Shift by 14 (toward minus infinity), gain, round half up at the shift by 15.
    static Sample finish(Acc acc, int32_t gain) {
        return clamp_to<Sample>(((acc >> 14) * gain + 16384) >> 15);
    }
};

}  // namespace roduvivir
