// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Linear-interpolation kernel: equal rates in 16-bit and every rate glide.
// Moves cur_ratio toward target_ratio one output frame at a time.
#pragma once

#include <cstdint>

#include "kernel/channel_layout.h"
#include "kernel/q25_position.h"
#include "roduvivir32.h"

namespace roduvivir {

// Each output frame blends history frames k - 1 and k by the position's fraction, so frame
// hist_base - 1 must already be in the history. On entry *frames is the number of frames available
// from hist_base on; on return it is how far k moved, including any last advance beyond end.
template <class W, Layout L>
uint32_t interp_kernel_layout(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                              uint32_t *frames) {
    using Sample = typename W::Sample;
    constexpr unsigned HC = history_channels<L>;
    const Sample *x = static_cast<const Sample *>(inst->history);
    InterpWalk walk(inst);
    const uint32_t base = inst->hist_base;
    const uint32_t end = base + *frames;

    uint32_t k = base;
    uint32_t written = 0;
    while (k < end && written < out_frames) {
        walk.next_ratio();
        const int32_t frac15 = static_cast<int32_t>(walk.position() >> 10);
        // Q25 to Q15: a position of 1 << 24, half a frame, gives 16384.
        Sample y[HC];
        for (unsigned ch = 0; ch < HC; ++ch) {
            const Sample *at = x + static_cast<uint64_t>(k) * HC + ch;
            // The cast keeps the step back to frame k - 1 signed; negating the unsigned HC would
            // wrap to a large forward index.
            y[ch] = W::interp(at[-static_cast<int64_t>(HC)], at[0], frac15);
        }
        out = put_frame<L>(out, y);
        ++written;
        k += walk.advance();
    }
    walk.store(inst);
    *frames = k - base;
    return written;
}

template <class W>
uint32_t interp_kernel(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                       uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    return dispatch_layout(in_channels, out_channels, [&]<Layout L>() {
        return interp_kernel_layout<W, L>(inst, out, out_frames, frames);
    });
}

}  // namespace roduvivir
