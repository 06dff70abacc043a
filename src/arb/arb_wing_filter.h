// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Wing frame filter of the arbitrary-ratio kernels: the interpolated
// coefficients of one output frame are formed once, exactly as the inner
// filters form them, and shared by both channels; a routine `Sum` (an
// instruction set's wing sums, or the plain loops below) then multiplies
// them with the samples of each wing.
#pragma once

#include <cstdint>

#include "arb/arb_kernel.h"
#include "arb/derived_table.h"

namespace roduvivir {

// More taps per wing than the history could ever serve fall back to the
// reference (cut-off scales stay above 655 within the 1:50 rate limit).
inline constexpr uint32_t kMaxWingTaps = 1024;

// Coefficients of one wing from distance q0 on, while the table index stays
// below `limit`; zero-padded to a multiple of 8. Returns the tap count, or
// kMaxWingTaps when the wing would be longer.
inline uint32_t wing_coefficients(const int16_t *h, const int16_t *dh, uint32_t q0,
                                  uint32_t scale, uint32_t limit, int16_t *cf) {
    const uint32_t end = limit << 7;
    if (q0 >= end) return 0;
    const uint32_t n = (end - 1 - q0) / scale + 1;
    if (n >= kMaxWingTaps) return kMaxWingTaps;
    uint32_t q = q0;
    for (uint32_t j = 0; j < n; ++j, q += scale) {
        const uint32_t i = q >> 7;
        // Between h[i] and h[i + 1] (or h[4352] itself), so within 16 bits.
        cf[j] = static_cast<int16_t>(h[i] + ((static_cast<int32_t>(q & 127) * dh[i]) >> 7));
    }
    // The arrays have 8 entries of slack for this padding.
    for (uint32_t j = 0; j < 8; ++j) cf[n + j] = 0;
    return n;
}

template <class Sum>
struct WingArbFilter {
    template <class W, unsigned HC>
    static void frame(const int16_t *h, const int16_t *dh, const typename W::Sample *x,
                      uint32_t k, uint32_t f, uint32_t scale, typename W::Acc *acc) {
        alignas(16) int16_t left[kMaxWingTaps + 8];
        alignas(16) int16_t right[kMaxWingTaps + 8];
        const uint32_t nl = wing_coefficients(h, dh, (f * scale) >> 15, scale,
                                              kHalfFilterPoints, left);
        const uint32_t nr = wing_coefficients(h, dh, ((32768 - f) * scale) >> 15, scale,
                                              kHalfFilterPoints - 1, right);
        if (nl >= kMaxWingTaps || nr >= kMaxWingTaps) {
            ScalarArbFilter::frame<W, HC>(h, dh, x, k, f, scale, acc);
            return;
        }
        const typename W::Sample *at = x + static_cast<uint64_t>(k) * HC;
        // The left wing runs backward from frame k - 1, the right forward from k.
        Sum::template wings<W, HC>(left, (nl + 7) / 8 * 8, right, (nr + 7) / 8 * 8, at, acc);
    }
};

// Portable wing sums over contiguous coefficients.
struct PlainArbSum {
    template <class W, unsigned HC>
    static void wings(const int16_t *left, uint32_t nl, const int16_t *right, uint32_t nr,
                      const typename W::Sample *at, typename W::Acc *acc) {
        for (unsigned ch = 0; ch < HC; ++ch) {
            typename W::Acc a = 0;
            for (uint32_t j = 0; j < nl; ++j) {
                a += W::arb_tap(left[j], at[ch - static_cast<int64_t>(j + 1) * HC]);
            }
            for (uint32_t j = 0; j < nr; ++j) a += W::arb_tap(right[j], at[j * HC + ch]);
            acc[ch] = a;
        }
    }
};

}  // namespace roduvivir
