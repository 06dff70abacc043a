// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The stage loop shared by the 16-bit and the 32-bit block drivers.
//
// Each stage stages input frames behind the history's fill, and once a window
// of at least one frame has opened (more than twice hist_base frames held),
// writes the leading zero frames if due, runs one kernel over the window and
// moves the history so that hist_need frames of look-behind remain in front
// of the kernel's new position. A policy type supplies what differs between
// the drivers: sample types and frame sizes, the staging conversion, the
// kernel choice, and the need that limits staging in the 32-bit driver.
#pragma once

#include <cstdint>
#include <cstring>

#include "interface/instance_layout.h"
#include "kernel/kernel_fn.h"
#include "kernel/q25_position.h"
#include "roduvivir32.h"

namespace roduvivir {

template <class Sample>
struct KernelChoice {
    KernelFn<Sample> run;
    bool interpolates;  // its last advance may jump several frames at high ratios
};

inline constexpr int64_t kNoLimit = INT64_MAX;

// Moves n history frames from frame `from` to frame `to` (either direction).
// Only frames 0 to kHistoryFrames - 1 exist. A reset on a pair whose
// hist_need exceeds them holds hist_need frames of silence on paper, so
// frames from kHistoryFrames on read as zeros and writes there are dropped:
// what would land there comes from further on and is silence too. Nothing
// outside the history area is read or written.
template <class Sample>
inline void move_frames(Sample *h, uint64_t spf, uint64_t to, uint64_t from, uint64_t n) {
    if (to >= kHistoryFrames) return;
    const uint64_t kept = n < kHistoryFrames - to ? n : kHistoryFrames - to;
    const uint64_t held = from >= kHistoryFrames ? 0 : kHistoryFrames - from;
    const uint64_t real = kept < held ? kept : held;
    const uint64_t bytes = spf * sizeof(Sample);
    if (real > 0 && to != from) std::memmove(h + to * spf, h + from * spf, real * bytes);
    if (kept > real) std::memset(h + (to + real) * spf, 0, (kept - real) * bytes);
}

// Moves the history so that `need` frames lie in front of the new position
// base + advanced: the frames from there on keep their order, and look-behind
// that was never staged (a raised hist_need) is supplied as silence. Where a
// raised hist_need would take the history past its capacity (a kernel that
// advanced little on a nearly full history), only as much look-behind is
// kept as fits, never less than the old base; later stages take the base on
// up to hist_need.
template <class Sample>
inline void realign_history(Zelvor_Instance *inst, uint64_t fill, uint32_t base, uint64_t advanced,
                            uint32_t need) {
    const uint64_t spf = history_is_stereo(inst) ? 2 : 1;
    Sample *h = static_cast<Sample *>(inst->history);
    const uint64_t pos = base + advanced;
    uint64_t behind = need;
    if (need > base && fill + need > pos + kHistoryFrames) behind = pos + kHistoryFrames - fill;
    const int64_t signed_fill = static_cast<int64_t>(fill + behind) - static_cast<int64_t>(pos);
    const uint64_t new_fill = signed_fill > 0 ? static_cast<uint64_t>(signed_fill) : 0;
    if (pos >= behind) {
        move_frames(h, spf, 0, pos - behind, new_fill);
    } else {
        const uint64_t lead = behind - pos;
        move_frames(h, spf, lead, 0, fill);
        std::memset(h, 0, lead * spf * sizeof(Sample));
    }
    inst->hist_fill = static_cast<uint32_t>(new_fill);
    inst->hist_base = static_cast<uint32_t>(behind);
}

// What one stage does: the input frames it stages, the window its kernel
// walks, and the leading zero frames it writes first.
struct StagePlan {
    uint32_t staged;
    uint32_t window;
    uint32_t zeros;
};

// Plans a stage over the history as it stands, `remaining` input frames and
// `room` output frames.
template <class Policy>
inline StagePlan plan_stage(const Zelvor_Instance *inst,
                            const KernelChoice<typename Policy::Sample> &kernel, uint32_t room,
                            uint32_t remaining) {
    const uint32_t fill = inst->hist_fill;
    const uint32_t base = inst->hist_base;
    const uint32_t need = inst->hist_need;
    const uint32_t zeros = inst->first_block ? (need < room ? need : room) : 0;

    const uint32_t free = fill < kHistoryFrames ? kHistoryFrames - fill : 0;
    const uint32_t fits = remaining < free ? remaining : free;
    const int64_t limit = Policy::staging_limit(inst, room, fill, base, need);
    uint32_t staged = limit < fits ? static_cast<uint32_t>(limit) : fits;
    auto window_of = [&](uint32_t k) {
        const uint64_t filled = uint64_t{fill} + k;
        return filled > 2ull * base ? static_cast<uint32_t>(filled - 2ull * base) : 0u;
    };
    uint32_t window = window_of(staged);

    // At ratios far above 1 with little look-behind, the interpolator's
    // last advance can pass the staged frames by more than hist_need, which
    // would leave the rebuilt history less than empty. Only then is the
    // window cut, by the fewest frames that keep the advance within reach
    // (a walk of the kernel's own counters), after staging all the input
    // that fits where the staging was held to the output's need.
    if (window > 0 && kernel.interpolates &&
        interp_max_advance(inst) > uint64_t{base} + need + 1) {
        auto within = [&](uint32_t k) {
            return interp_window_within(inst, window_of(k), room - zeros,
                                        uint64_t{fill} + k - base + need);
        };
        uint32_t kept = within(staged);
        if (kept < window && staged < fits) {
            staged = fits;
            window = window_of(staged);
            kept = within(staged);
        }
        window = kept;
    }
    return {staged, window, zeros};
}

// The zero frames due at the head of the first output after an Open or a
// Reset: only those that fit, so the output never exceeds its room.
template <class Sample>
inline void write_leading_zeros(Zelvor_Instance *inst, Sample *at, uint32_t zeros,
                                uint32_t out_ch) {
    std::memset(at, 0, uint64_t{zeros} * out_ch * sizeof(Sample));
    inst->first_block = 0;
}

// A glide ends only after a stage whose kernel counted it out, and once the
// history has the look-behind the path's kernel needs.
inline void end_glide_when_done(Zelvor_Instance *inst) {
    if (inst->gliding && inst->glide_left == 0 && inst->hist_base >= inst->hist_need) {
        inst->gliding = 0;
    }
}

template <class Policy>
uint32_t drive_stream(Zelvor_Instance *inst, const void *in, uint32_t *in_bytes,
                      typename Policy::Sample *out, uint32_t *out_bytes) {
    using Sample = typename Policy::Sample;
    const uint32_t in_frame = Policy::in_frame_bytes(inst);
    const uint32_t out_frame = Policy::out_frame_bytes(inst);
    const uint32_t in_frames = *in_bytes / in_frame;
    const uint32_t out_cap = *out_bytes / out_frame;
    if (in_frames == 0 || out_cap == 0) {
        *in_bytes = in_frames * in_frame;
        *out_bytes = 0;
        return 0;
    }
    const uint32_t in_ch = inst->in_channels;
    const uint32_t out_ch = inst->out_channels;
    const uint32_t spf = history_is_stereo(inst) ? 2 : 1;
    Sample *history = static_cast<Sample *>(inst->history);

    uint32_t consumed = 0;
    uint32_t produced = 0;
    do {
        const uint32_t fill = inst->hist_fill;
        const uint32_t base = inst->hist_base;
        const uint32_t need = inst->hist_need;
        const KernelChoice<Sample> kernel = Policy::choose(inst);
        const uint32_t room = out_cap - produced;
        StagePlan plan = plan_stage<Policy>(inst, kernel, room, in_frames - consumed);

        if (plan.staged == 0 && plan.window == 0) {
            // Stuck with a base above hist_need (a retune away from a pair the
            // history could not serve): realign as if the kernel had advanced 0.
            if (base > need) {
                realign_history<Sample>(inst, fill, base, 0, need);
                continue;
            }
            break;
        }
        if (plan.staged == 0 && Policy::ends_when_starved(fill, base, need)) break;

        if (plan.staged > 0) {
            Policy::stage(inst, in, consumed, history + uint64_t{fill} * spf, plan.staged);
            consumed += plan.staged;
        }
        const uint64_t filled = uint64_t{fill} + plan.staged;
        if (plan.window == 0) {
            inst->hist_fill = static_cast<uint32_t>(filled);
            continue;
        }

        Sample *at = out + uint64_t{produced} * out_ch;
        if (inst->first_block) {
            write_leading_zeros(inst, at, plan.zeros, out_ch);
            produced += plan.zeros;
            at += uint64_t{plan.zeros} * out_ch;
        }
        produced += kernel.run(inst, at, room - plan.zeros, &plan.window, in_ch, out_ch);
        realign_history<Sample>(inst, filled, base, plan.window, need);
        end_glide_when_done(inst);
    } while (produced < out_cap && consumed < in_frames);

    *in_bytes = (in_frames - consumed) * in_frame;
    *out_bytes = produced * out_frame;
    return consumed * in_frame;
}

}  // namespace roduvivir
