// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// SIMD128 frame filter over the pair table, for cut-off scales other than
// 32768 (downsampling), where a wing's table indices are q0 + j * scale
// apart and not contiguous. Four taps at a time: one 32-bit load fetches h
// and dh of each, one i32x4.dot_i16x8_s of (h, dh) with (128, q & 127) forms
// 128 h plus the difference product, whose arithmetic shift by 7 is exactly
// the inner filter's h + ((frac * dh) >> 7); lanes past the wing's end are
// masked to zero. The left wing's lanes run backward through the taps so
// that its samples are loaded ascending. The products are those of the inner
// filters: 16-bit samples, 32-bit products each shifted by 8; 32-bit
// samples, 64-bit products.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>
#include <type_traits>

#include "arb/arb_vector_tables.h"
#include "arb/derived_table.h"
#include "kernel/sample_width.h"
#include "kernel/simd128/lanes.h"

namespace roduvivir {

struct Simd128PairFilter {
    template <class W, unsigned HC>
    static void frame(const int16_t *, const int16_t *, const typename W::Sample *x, uint32_t k,
                      uint32_t f, uint32_t scale, typename W::Acc *acc) {
        const typename W::Sample *at = x + static_cast<uint64_t>(k) * HC;
        v128_t sums[2] = {wasm_i32x4_splat(0), wasm_i32x4_splat(0)};
        wing<W, HC, true>(sums, (f * scale) >> 15, scale, kHalfFilterPoints, at);
        wing<W, HC, false>(sums, ((32768 - f) * scale) >> 15, scale, kHalfFilterPoints - 1, at);
        if constexpr (std::is_same_v<W, Width16>) {
            for (unsigned c = 0; c < HC; ++c) acc[c] = simd128::horizontal(sums[c]);
        } else if constexpr (HC == 1) {
            acc[0] = simd128::horizontal64(sums[0]);
        } else {
            // One vector of left, right lanes.
            acc[0] = wasm_i64x2_extract_lane(sums[0], 0);
            acc[1] = wasm_i64x2_extract_lane(sums[0], 1);
        }
    }

private:
    // Adds one wing: taps j = 0, 1, ... at distances q0 + j * scale while the
    // index is below limit. Left: tap j weights frame -1 - j; right: frame j.
    // sums: 32-bit lanes per channel (16-bit), or 64-bit lanes (32-bit: mono
    // in sums[0], stereo as left, right lanes of sums[0]).
    template <class W, unsigned HC, bool Left>
    static void wing(v128_t *sums, uint32_t q0, uint32_t scale, uint32_t limit,
                     const typename W::Sample *at) {
        using namespace simd128;
        const uint32_t end = limit << 7;
        const v128_t lane = Left ? wasm_i32x4_make(3, 2, 1, 0) : wasm_i32x4_make(0, 1, 2, 3);
        v128_t q = wasm_i32x4_add(wasm_i32x4_splat(static_cast<int32_t>(q0)),
                                  wasm_i32x4_mul(lane, wasm_i32x4_splat(static_cast<int32_t>(scale))));
        const v128_t q_step = wasm_i32x4_splat(static_cast<int32_t>(4 * scale));
        const v128_t endv = wasm_i32x4_splat(static_cast<int32_t>(end));
        const v128_t low = wasm_i32x4_splat(127);
        const v128_t unit = wasm_i32x4_splat(128);
        const int32_t *pairs = reinterpret_cast<const int32_t *>(kArbPairTable);
        for (uint32_t j = 0, qj = q0; qj < end; j += 4, qj += 4 * scale) {
            const int32_t e0 = pairs[qj >> 7], e1 = pairs[(qj + scale) >> 7];
            const int32_t e2 = pairs[(qj + 2 * scale) >> 7], e3 = pairs[(qj + 3 * scale) >> 7];
            const v128_t e = Left ? wasm_i32x4_make(e3, e2, e1, e0) : wasm_i32x4_make(e0, e1, e2, e3);
            const v128_t mult = wasm_v128_or(wasm_i32x4_shl(wasm_v128_and(q, low), 16), unit);
            v128_t cf = wasm_i32x4_shr(wasm_i32x4_dot_i16x8(e, mult), 7);
            // Only the last four can reach past the end.
            if (qj + 3 * scale >= end) cf = wasm_v128_and(cf, wasm_u32x4_lt(q, endv));
            q = wasm_i32x4_add(q, q_step);
            // First frame of the four, in ascending order.
            const int64_t first = Left ? -4 - static_cast<int64_t>(j) : static_cast<int64_t>(j);
            const typename W::Sample *s = at + first * HC;
            if constexpr (std::is_same_v<W, Width16>) {
                if constexpr (HC == 1) {
                    add16(sums[0], cf, wasm_i32x4_extend_low_i16x8(wasm_v128_load64_zero(s)));
                } else {
                    const v128_t v = load(s);  // one frame per 32-bit lane
                    add16(sums[0], cf, wasm_i32x4_shr(wasm_i32x4_shl(v, 16), 16));
                    add16(sums[1], cf, wasm_i32x4_shr(v, 16));
                }
            } else if constexpr (HC == 1) {
                sums[0] = add_products64(sums[0], load(s), cf);
            } else {
                // Two frames per load; each coefficient doubled onto its frame.
                sums[0] = add_products64(sums[0], load(s), wasm_i32x4_shuffle(cf, cf, 0, 0, 1, 1));
                sums[0] = add_products64(sums[0], load(s + 4), wasm_i32x4_shuffle(cf, cf, 2, 2, 3, 3));
            }
        }
    }

    static void add16(v128_t &sum, v128_t cf, v128_t s) {
        sum = wasm_i32x4_add(sum, wasm_i32x4_shr(wasm_i32x4_mul(cf, s), 8));
    }
};

}  // namespace roduvivir
