// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The SIMD128 steps that lay out rows for the 16-bit block form: the tails of
// rows (PhaseRows::build_tails()) and the rows of interleaved pairs that
// streams with up to 161 phases read, built for each call.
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
    // 16-bit blocks take rows whose tails lie apart (fast/phase_rows.h).
    static constexpr bool kBlockTails = true;
    // Interleaved rows for up to 161 phases of 24 taps (Q = 1280 with g = 8,
    // as in 44100 -> 48000; 48000 -> 44100 has 148 of 24): the stack of a
    // WebAssembly module holds them.
    static constexpr uint32_t kCallPairedSamples = 161 * 2 * 24;

    // Tails of rows: eight rows per step, the taps loaded across the rows
    // (the even entries for phases two apart) and transposed.
    static constexpr uint32_t kTailStepRows = 8;
    template <uint32_t G>
    static void tails_step(const int16_t *src, uint32_t q, uint32_t tail, int16_t *dst) {
        using namespace simd128;
        v128_t v[4];
        for (uint32_t i = 0; i < 4; ++i) {
            const int16_t *p = src + uint64_t{i} * q;
            if (i >= tail) {
                v[i] = wasm_i16x8_splat(0);
            } else if constexpr (G == 1) {
                v[i] = load(p);
            } else {
                v[i] = wasm_i16x8_shuffle(load(p), load(p + 8), 0, 2, 4, 6, 8, 10, 12, 14);
            }
        }
        const v128_t ab_lo = interleave_lo16(v[0], v[1]), ab_hi = interleave_hi16(v[0], v[1]);
        const v128_t cd_lo = interleave_lo16(v[2], v[3]), cd_hi = interleave_hi16(v[2], v[3]);
        store(dst, interleave_lo32(ab_lo, cd_lo));
        store(dst + 8, interleave_hi32(ab_lo, cd_lo));
        store(dst + 16, interleave_lo32(ab_hi, cd_hi));
        store(dst + 24, interleave_hi32(ab_hi, cd_hi));
    }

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
