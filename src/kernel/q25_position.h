// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The Q25 read position every kernel keeps current in frac_pos, so that
// whichever kernel runs next (or the driver planning a stage) takes over
// from it: the table path's phase for a position, the table kernels'
// hand-over, and the glide's counters, which the interpolator steps and the
// driver walks ahead of a call.
#pragma once

#include <cstdint>

#include "roduvivir32.h"

namespace roduvivir {

inline constexpr uint32_t kQ25Mask = (1u << 25) - 1;

// The table kernels' hand-over: the position moved on by `outputs` frames
// at the current ratio.
inline void advance_frac_pos(Zelvor_Instance *inst, uint32_t outputs) {
    const uint64_t moved = static_cast<uint64_t>(inst->cur_ratio) * outputs;
    inst->frac_pos = static_cast<uint32_t>((inst->frac_pos + moved) & kQ25Mask);
}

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

// The counters the interpolation kernel steps once per output frame: the
// ratio, moving toward the target while the glide lasts, and the Q25
// position. They depend on nothing but the record, so the driver can walk
// them ahead of a call.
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

// The longest window, at most `window` frames, over which the interpolation
// kernel with `room` frames of output room advances at most `limit` frames:
// `window` itself when the whole window does, 0 when even its first frame
// would pass the limit. The kernel writes as many frames and advances the
// same way over the window returned.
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

}  // namespace roduvivir
