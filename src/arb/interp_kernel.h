// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Linear-interpolation kernel: equal rates in 16-bit and every rate glide.
// Moves cur_ratio toward target_ratio one output frame at a time.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernel/channel_layout.h"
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

// The counters the kernel steps once per output frame: the ratio, moving
// toward the target while the glide lasts, and the Q25 position. They depend
// on nothing but the record, so the driver can walk them ahead of a call.
class InterpWalk {
public:
    explicit InterpWalk(const Zelvor_Instance *inst)
        : target_(inst->target_ratio),
          step_(inst->ratio_step),
          ratio_(inst->cur_ratio),
          left_(inst->glide_left),
          pos_(inst->frac_pos),
          // The bounds stay those at entry, so the ratio never passes the target.
          lo_(ratio_ < target_ ? ratio_ : target_),
          hi_(ratio_ < target_ ? target_ : ratio_) {}

    // The ratio of the next output frame.
    void next_ratio() {
        if (left_ > 0) {
            --left_;
            ratio_ += static_cast<uint32_t>(step_);
            if (ratio_ > hi_) {
                ratio_ = hi_;
            } else if (ratio_ < lo_) {
                ratio_ = lo_;
            }
        } else {
            ratio_ = target_;
            step_spent_ = true;
        }
    }
    uint32_t position() const { return pos_; }
    // Moves the position by the ratio; returns the whole frames passed.
    uint32_t advance() {
        const uint32_t t = pos_ + ratio_;
        pos_ = t & kQ25Mask;
        return t >> 25;
    }
    void store(Zelvor_Instance *inst) const {
        inst->glide_left = left_;
        inst->cur_ratio = ratio_;
        inst->frac_pos = pos_;
        if (step_spent_) inst->ratio_step = 0;
        inst->phase = phase_from_position(static_cast<int32_t>(inst->phase_count), pos_);
    }

private:
    uint32_t target_;
    int32_t step_;
    uint32_t ratio_;
    uint32_t left_;
    uint32_t pos_;
    uint32_t lo_, hi_;
    bool step_spent_ = false;
};

// The longest window, at most `window` frames, over which the kernel with
// `room` frames of output room advances at most `limit` frames: `window`
// itself when the whole window does, 0 when even its first frame would pass
// the limit. The kernel writes as many frames and advances the same way over
// the window returned.
inline uint32_t interp_window_within(const Zelvor_Instance *inst, uint32_t window, uint32_t room,
                                     uint64_t limit) {
    InterpWalk walk(inst);
    uint64_t k = 0;
    for (uint32_t written = 0; k < window && written < room; ++written) {
        walk.next_ratio();
        const uint64_t before = k;
        k += walk.advance();
        if (k > limit) return static_cast<uint32_t>(before);
    }
    return window;
}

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
        Sample y[HC];
        for (unsigned ch = 0; ch < HC; ++ch) {
            const Sample *at = x + static_cast<uint64_t>(k) * HC + ch;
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

// Whether the interpolator's next call is a whole-frame copy of the history:
// no glide frames left (so every frame runs at the target), a target of
// exactly one frame per output frame, and a position whose Q15 fraction is
// zero. Each output frame is then frame k - 1 itself, k advances by one per
// frame and the position stays where it is.
inline bool interp_copies_frames(const Zelvor_Instance *inst) {
    return inst->hist_base > 0 && inst->glide_left == 0 && inst->target_ratio == (1u << 25) &&
           (inst->frac_pos >> 10) == 0;
}

// The interpolator's call where interp_copies_frames holds, as block copies:
// the same output, advance and record.
template <class W>
uint32_t interp_copy_kernel(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                            uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    using Sample = typename W::Sample;
    const uint32_t n = *frames < out_frames ? *frames : out_frames;
    const Sample *x = static_cast<const Sample *>(inst->history);
    const uint64_t from = uint64_t{inst->hist_base} - 1;
    switch (select_layout(in_channels, out_channels)) {
        case Layout::Mono:
            std::memcpy(out, x + from, uint64_t{n} * sizeof(Sample));
            break;
        case Layout::MonoToStereo:
            for (uint32_t i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = x[from + i];
            break;
        case Layout::Stereo:
            std::memcpy(out, x + 2 * from, 2 * uint64_t{n} * sizeof(Sample));
            break;
    }
    // The counters as the interpolator leaves them: the target from the
    // first frame on (once a frame is written), the position unchanged.
    InterpWalk walk(inst);
    if (n > 0) walk.next_ratio();
    walk.store(inst);
    *frames = n;
    return n;
}

template <class W>
uint32_t interp_kernel(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                       uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    return dispatch_layout(in_channels, out_channels, [&]<Layout L>() {
        return interp_kernel_layout<W, L>(inst, out, out_frames, frames);
    });
}

}  // namespace roduvivir
