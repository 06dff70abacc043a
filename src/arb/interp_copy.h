// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Where the interpolator's output is the history's frames themselves, the
// 16-bit driver copies them (arb/interp_kernels.cpp): the same output,
// advance and record as interpZelvor.
#pragma once

#include <cstdint>

#include "roduvivir32.h"

namespace roduvivir {

// Whether the interpolator's next call is a whole-frame copy of the history:
// no glide frames left (so every frame runs at the target), a target of
// exactly one frame per output frame, and a position whose Q15 fraction is
// zero. Each output frame is then frame k - 1 itself, k advances by one per
// frame and the position stays where it is.
inline bool interp_copies_frames(const Zelvor_Instance *inst) {
    return inst->hist_base > 0 && inst->glide_left == 0 && inst->target_ratio == (1u << 25) &&
           (inst->frac_pos >> 10) == 0;
}

// interpZelvor, copying the frames where interp_copies_frames holds: the
// same output, advance and record, for any record.
uint32_t interp_copying16(Zelvor_Instance *inst, int16_t *out, uint32_t out_frames,
                          uint32_t *frames, uint32_t in_channels, uint32_t out_channels);

}  // namespace roduvivir
