// Linear-interpolation kernel: equal rates in 16-bit and every rate glide.
// Moves cur_ratio toward target_ratio one output frame at a time.
#pragma once

#include <cstdint>

#include "interface/channel_layout.h"
#include "roduvivir32.h"

namespace roduvivir {

inline constexpr uint32_t kQ25Mask = (1u << 25) - 1;

// The table path's phase for a Q25 position, so it can take over after a glide.
inline int32_t phase_from_position(int32_t phase_count, uint32_t frac_pos) {
    return static_cast<int32_t>((static_cast<int64_t>(phase_count) * ((1ll << 25) - frac_pos)) >>
                                25);
}

// Largest advance of one output frame at ratios up to hi.
inline uint32_t interp_max_advance(const Zelvor_Instance *inst) {
    const uint64_t hi = inst->cur_ratio > inst->target_ratio ? inst->cur_ratio : inst->target_ratio;
    return static_cast<uint32_t>((hi + kQ25Mask) >> 25);
}

template <class W, Layout L>
uint32_t interp_kernel_layout(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                              uint32_t *frames) {
    using Sample = typename W::Sample;
    constexpr unsigned HC = history_channels<L>;
    const Sample *x = static_cast<const Sample *>(inst->history);
    const uint32_t target = inst->target_ratio;
    const int32_t step = inst->ratio_step;
    uint32_t ratio = inst->cur_ratio;
    uint32_t left = inst->glide_left;
    uint32_t pos = inst->frac_pos;
    // The bounds stay those at entry, so the ratio never passes the target.
    const uint32_t lo = ratio < target ? ratio : target;
    const uint32_t hi = ratio < target ? target : ratio;
    const uint32_t base = inst->hist_base;
    const uint32_t end = base + *frames;

    uint32_t k = base;
    uint32_t written = 0;
    while (k < end && written < out_frames) {
        if (left > 0) {
            --left;
            ratio += static_cast<uint32_t>(step);
            if (ratio > hi) {
                ratio = hi;
            } else if (ratio < lo) {
                ratio = lo;
            }
        } else {
            ratio = target;
            inst->ratio_step = 0;
        }
        const int32_t frac15 = static_cast<int32_t>(pos >> 10);
        Sample y[HC];
        for (unsigned ch = 0; ch < HC; ++ch) {
            const Sample *at = x + static_cast<uint64_t>(k) * HC + ch;
            y[ch] = W::interp(at[-static_cast<int64_t>(HC)], at[0], frac15);
        }
        out = put_frame<L>(out, y);
        ++written;
        const uint32_t t = pos + ratio;
        k += t >> 25;
        pos = t & kQ25Mask;
    }
    inst->glide_left = left;
    inst->cur_ratio = ratio;
    inst->frac_pos = pos;
    inst->phase = phase_from_position(static_cast<int32_t>(inst->phase_count), pos);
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
