// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Bypass copy for equal rates in the 32-bit formats: one output per history
// frame, no filtering.
#include <cstring>

#include "kernel/channel_layout.h"
#include "kernel/sample_access.h"
#include "roduvivir32.h"

using roduvivir::Layout;

// On entry *frames is the number of history frames the caller offers; on return it is the number
// used, which equals the frames written. hist_base is only read here, so moving it on is left to
// the caller.
extern "C" uint32_t CopyZelvor_32bit(Zelvor_Instance *inst, int32_t *out, uint32_t out_frames,
                                     uint32_t *frames, uint32_t in_channels,
                                     uint32_t out_channels) {
    const uint32_t n = *frames < out_frames ? *frames : out_frames;
    const int32_t *x = static_cast<const int32_t *>(inst->history);
    switch (roduvivir::select_layout(in_channels, out_channels)) {
        case Layout::Mono:
            std::memcpy(out, x + inst->hist_base, n * sizeof(int32_t));
            break;
        case Layout::MonoToStereo:
            // The history holds one sample per frame here, so frame 3 fills out[6] and out[7].
            for (uint32_t i = 0; i < n; ++i) {
                roduvivir::store_sample(out + 2 * i, x[inst->hist_base + i]);
                roduvivir::store_sample(out + 2 * i + 1, x[inst->hist_base + i]);
            }
            break;
        case Layout::Stereo:
            // hist_base counts frames, so a base of 5 starts at x[10]; the 2ull factor keeps the
            // doubling from wrapping at 32 bits.
            std::memcpy(out, x + 2ull * inst->hist_base, 2ull * n * sizeof(int32_t));
            break;
    }
    *frames = n;
    return n;
}
