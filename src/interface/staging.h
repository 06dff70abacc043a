// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Staging: input frames (at any address) into the history's sample width,
// with the stereo-to-mono mix; the 16-bit driver stages at shift 0, the 32-bit
// driver's format conversions (pcm32/driver32.cpp) at theirs. Contiguous
// loops over plain arrays so that compilers can turn them into widening
// shifts and pairwise adds.
#pragma once

#include <cstdint>

#include "kernel/sample_access.h"

namespace roduvivir {

// h[i] = low 32 bits of x[i] * 2^Shift (the history's width keeps the low bits).
template <unsigned Shift, class In, class Out>
inline void stage_scale(const In *x, Out *h, uint32_t samples) {
    for (uint32_t i = 0; i < samples; ++i) {
        h[i] = static_cast<Out>(static_cast<uint32_t>(static_cast<int32_t>(load_sample(x + i))) << Shift);
    }
}

// h[i] = floor((left + right) * 2^Shift / 2), the sum formed without overflow.
template <unsigned Shift, class In, class Out>
inline void stage_mix(const In *x, Out *h, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        const int64_t sum = static_cast<int64_t>(load_sample(x + 2 * i)) + load_sample(x + 2 * i + 1);
        h[i] = static_cast<Out>((sum * (int64_t{1} << Shift)) >> 1);
    }
}

// Stages `frames` input frames: stereo input to a mono history is mixed,
// everything else is scaled sample by sample.
template <unsigned Shift, class In, class Out>
inline void stage_frames(const In *x, Out *h, uint32_t frames, uint32_t in_channels,
                         uint32_t out_channels) {
    if (in_channels == 2 && out_channels == 1) {
        stage_mix<Shift>(x, h, frames);
    } else {
        stage_scale<Shift>(x, h, frames * in_channels);
    }
}

}  // namespace roduvivir
