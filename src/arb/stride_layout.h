// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the downsampling forms over a table of the derived filter laid out
// per call (kernel/<isa>/arb_stride*.h) share: how far a wing reaches, which
// groups of eight taps need no mask, the scales and call lengths a table
// pays for, and the room the largest table of a layout takes.
#pragma once

#include <cstdint>

#include "arb/derived_table.h"
#include "roduvivir32.h"

namespace roduvivir {

// The farthest a wing reaches, in 1/128 of an entry: the left wing's limit.
inline constexpr uint32_t kWingReach = kHalfFilterPoints << 7;

// The most taps a wing can have at a scale: a table's columns.
constexpr uint32_t stride_columns(uint32_t scale) { return (kWingReach + scale - 1) / scale; }

// A table's rows: start entries up to scale >> 7 and two more for the points
// after them.
constexpr uint32_t stride_rows(uint32_t scale) { return (scale >> 7) + 3; }

// Of the first `groups` groups of eight taps, those whose every tap stays
// below the right wing's limit from any start (a start is at most one
// scale); the later ones are masked.
constexpr uint32_t unmasked_groups(uint32_t scale, uint32_t groups) {
    uint32_t g = 0;
    while (g < groups && (8 * g + 8) * uint64_t{scale} < ((kHalfFilterPoints - 1) << 7)) ++g;
    return g;
}

// Tables are laid out for every scale from 4096 up (input/output ratios to 8).
inline constexpr uint32_t kStrideMinScale = 4096;

// The entries of the largest table of a Shape (Shape(scale).entries()).
template <class Shape>
constexpr uint32_t largest_stride_table() {
    uint32_t most = 0;
    for (uint32_t s = kStrideMinScale; s < 32768; ++s) {
        most = Shape(s).entries() > most ? Shape(s).entries() : most;
    }
    return most;
}

// A call shorter than this gathers: laying the table out costs about what
// gathering a few dozen frames does.
inline constexpr uint32_t kStrideMinFrames = 24;

// Whether a call on the record is one a table is laid out for: a
// downsampling scale the tables cover, and enough frames of window and room.
inline bool stride_call(const Zelvor_Instance *inst, uint32_t out_frames, uint32_t frames_in) {
    const uint32_t scale = inst->phase_count;
    if (scale < kStrideMinScale || scale >= 32768) return false;
    const uint64_t step = static_cast<uint32_t>(inst->phase_step);
    const uint64_t reach = (uint64_t{frames_in} << 15) / (step > 0 ? step : 1);
    return reach >= kStrideMinFrames && out_frames >= kStrideMinFrames;
}

}  // namespace roduvivir
