// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The SIMD128 rows of interleaved pairs that the 16-bit block form reads for
// streams with up to 161 phases, built for each call. Rows whose tails lie apart are not taken
// (kBlockTails): streams whose whole rows do not fit take single frames.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>
#include <type_traits>

#include "kernel/sample_width.h"
#include "kernel/simd128/lanes.h"

namespace roduvivir {

struct Simd128TableRows {
    template <class W>
    static constexpr uint32_t kPairedValues = std::is_same_v<W, Width16> ? 2 : 0;
    static constexpr bool kBlockTails = false;
    // Interleaved rows for up to 161 phases of 24 taps (Q = 1280 with g = 8,
    // as in 44100 -> 48000; 48000 -> 44100 has 148 of 24): the stack of a
    // WebAssembly module holds them.
    static constexpr uint32_t kCallPairedSamples = 161 * 2 * 24;

    // The row of interleaved pairs the blocks read when Paired, from the rows
    // of the two sides (n a multiple of 8; lanes from `taps` on zero): per
    // group of eight taps the pairs of taps 0-3, then of 4-7.
    template <class W>
    static void interleave(uint32_t n, uint32_t taps, const int16_t *cp, const int16_t *cf,
                           int16_t *out) {
        using namespace simd128;
        const v128_t lanes = wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7);
        const v128_t end = wasm_i16x8_splat(static_cast<int16_t>(taps));
        for (uint32_t k = 0; k < n; k += 8) {
            const v128_t keep =
                wasm_i16x8_gt(end, wasm_i16x8_add(lanes, wasm_i16x8_splat(static_cast<int16_t>(k))));
            const v128_t a = wasm_v128_and(load(cp + k), keep);
            const v128_t b = wasm_v128_and(load(cf + k), keep);
            store(out + 2 * k, interleave_lo16(a, b));
            store(out + 2 * k + 8, interleave_hi16(a, b));
        }
    }
};

}  // namespace roduvivir
