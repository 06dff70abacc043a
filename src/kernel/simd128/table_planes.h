// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The SIMD128 steps of the history planes (fast/history_planes.h): 16-bit
// stereo split by channel, as the 16-bit sums pair each channel's samples
// with the coefficients; 32-bit stereo frames stay interleaved (a 64-bit
// lane holds one frame). A vector per step, two when split.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

#include "kernel/simd128/lanes.h"

namespace roduvivir {

struct Simd128TablePlanes {
    template <class S>
    static constexpr bool kSplitStereo = sizeof(S) == 2;
    template <class S, unsigned HC>
    static constexpr uint32_t kStepFrames = 16 / sizeof(S) / (HC == 2 && !kSplitStereo<S> ? 2 : 1);

    template <unsigned HC, class S>
    static void reverse_step(const S *src, S *dst) {
        const v128_t v = simd128::load(src);
        if constexpr (sizeof(S) == 2) {
            static_assert(HC == 1);
            simd128::store(dst, simd128::reverse16(v));
        } else if constexpr (HC == 1) {
            simd128::store(dst, simd128::reverse32(v));
        } else {
            simd128::store(dst, simd128::reverse64(v));
        }
    }
    // Eight 16-bit frames by channel.
    template <class S>
    static void split_step(const S *src, S *left, S *right) {
        const v128_t a = simd128::load(src);
        const v128_t b = simd128::load(src + 8);
        simd128::store(left, wasm_i16x8_shuffle(a, b, 0, 2, 4, 6, 8, 10, 12, 14));
        simd128::store(right, wasm_i16x8_shuffle(a, b, 1, 3, 5, 7, 9, 11, 13, 15));
    }
    // The same with the frames in reverse order.
    template <class S>
    static void reverse_split_step(const S *src, S *left, S *right) {
        const v128_t a = simd128::load(src);
        const v128_t b = simd128::load(src + 8);
        simd128::store(left, wasm_i16x8_shuffle(a, b, 14, 12, 10, 8, 6, 4, 2, 0));
        simd128::store(right, wasm_i16x8_shuffle(a, b, 15, 13, 11, 9, 7, 5, 3, 1));
    }
};

}  // namespace roduvivir
