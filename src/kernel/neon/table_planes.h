// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// NEON steps of the history planes (fast/history_planes.h): 16-bit stereo
// split by channel (two vectors a step), 32-bit stereo frames kept
// interleaved; four vectors a step. The future side is copied reversed.
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "kernel/neon/lanes.h"

namespace roduvivir {

struct NeonTablePlanes {
    template <class S>
    static constexpr bool kSplitStereo = sizeof(S) == 2;
    template <class S, unsigned HC>
    static constexpr uint32_t kStepFrames = (HC == 2 && kSplitStereo<S> ? 32 : 64) / sizeof(S) / HC;

    RODUVIVIR_INLINE static void split_step(const int16_t *src, int16_t *left, int16_t *right) {
        const int16x8x2_t v = vld2q_s16(src);
        vst1q_s16(left, v.val[0]);
        vst1q_s16(right, v.val[1]);
    }
    RODUVIVIR_INLINE static void reverse_split_step(const int16_t *src, int16_t *left,
                                                    int16_t *right) {
        const int16x8x2_t v = vld2q_s16(src);
        vst1q_s16(left, neon::reverse(v.val[0]));
        vst1q_s16(right, neon::reverse(v.val[1]));
    }

    template <unsigned HC, class S>
    RODUVIVIR_INLINE static void reverse_step(const S *src, S *dst) {
        constexpr unsigned per = 16 / sizeof(S);
        decltype(neon::load(src)) v[4];
        neon::load_vectors<4>(src, v);
        for (unsigned i = 0; i < 4; ++i) {
            neon::store(dst + i * per, neon::reverse_frames<HC>(v[3 - i]));
        }
    }
};

}  // namespace roduvivir
