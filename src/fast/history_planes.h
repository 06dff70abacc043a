// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The history as planes a block loop reads ascending, copied once per kernel
// call: the past side of every frame reads the history upward, the future
// side reads it downward, so the future side is copied reversed. The copy
// loop is the same for every instruction set; a sum routine `Sum` supplies
// its vector steps:
//   kSplitStereo<S>      whether stereo frames of samples S are split into
//                        one plane per channel (else they stay interleaved);
//   kStepFrames<S, HC>   frames one step moves;
//   reverse_step<HC>(src, dst)            dst's frames: src's in reverse order;
//   split_step(src, left, right)          (split only) src's frames by channel;
//   reverse_split_step(src, left, right)  (split only) both at once.
#pragma once

#include <cstdint>

#include "kernel/history_frames.h"

namespace roduvivir {

// Samples of the buffer fill_planes() needs.
template <class Sum, unsigned HC, class S>
inline constexpr uint32_t kPlaneSamples =
    (HC == 2 && Sum::template kSplitStereo<S> ? 4 : HC) * kFastHistoryFrames;

// past[ch][i HC'] = x[i HC + ch] for the frames i = past_lo ... past_hi and
// future[ch][(N - 1 - i) HC'] = x[i HC + ch] for i = future_lo ... future_hi,
// N the history's frames and HC' the samples per frame of a plane (1 when
// split, else HC). Unsplit, the past side is the history itself and only the
// future side is copied into buf. Split, the planes lie N samples apart
// (left past, right past, left future, right future).
template <class Sum, unsigned HC, class S>
void fill_planes(const S *x, S *buf, uint32_t past_lo, uint32_t past_hi, uint32_t future_lo,
                 uint32_t future_hi, const S **past, const S **future) {
    constexpr uint32_t N = kFastHistoryFrames;
    constexpr uint32_t per = Sum::template kStepFrames<S, HC>;
    if constexpr (HC == 1 || !Sum::template kSplitStereo<S>) {
        past[0] = x;
        future[0] = buf;
        uint32_t r = N - 1 - future_hi;
        // Frames N - 1 - r down to N - per - r.
        const S *src = x + (N - r) * HC;
        S *dst = buf + r * HC;
        for (; r + per <= N - future_lo; r += per) {
            src -= per * HC;
            Sum::template reverse_step<HC>(src, dst);
            dst += per * HC;
        }
        for (; r < N - future_lo; ++r) {
            for (unsigned ch = 0; ch < HC; ++ch) buf[r * HC + ch] = x[(N - 1 - r) * HC + ch];
        }
    } else {
        S *pl = buf, *pr = buf + N, *fl = buf + 2 * N, *fr = buf + 3 * N;
        past[0] = pl;
        past[1] = pr;
        future[0] = fl;
        future[1] = fr;
        uint32_t i = past_lo;
        for (; i + per <= past_hi + 1; i += per) Sum::split_step(x + 2 * i, pl + i, pr + i);
        for (; i <= past_hi; ++i) {
            pl[i] = x[2 * i];
            pr[i] = x[2 * i + 1];
        }
        uint32_t r = N - 1 - future_hi;
        for (; r + per <= N - future_lo; r += per) {
            Sum::reverse_split_step(x + 2 * (N - r - per), fl + r, fr + r);
        }
        for (; r < N - future_lo; ++r) {
            fl[r] = x[2 * (N - 1 - r)];
            fr[r] = x[2 * (N - 1 - r) + 1];
        }
    }
}

}  // namespace roduvivir
