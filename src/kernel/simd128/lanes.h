// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Lane idioms the WebAssembly SIMD128 kernels share (wasm_simd128.h, built
// with -msimd128). Loads and stores are unaligned; i32x4.dot_i16x8_s is the
// pairwise multiply-add the 16-bit table sums are built on.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

namespace roduvivir::simd128 {

template <class T>
inline v128_t load(const T *p) {
    return wasm_v128_load(p);
}
template <class T>
inline void store(T *p, v128_t v) {
    wasm_v128_store(p, v);
}
// Four 16-bit values widened to 32 bits.
inline v128_t load4_wide(const int16_t *p) {
    return wasm_i32x4_extend_low_i16x8(wasm_v128_load64_zero(p));
}
// Two 16-bit values widened to 32 bits, each repeated (a coefficient for both
// samples of a stereo frame of 32-bit samples).
inline v128_t load2_doubled_wide(const int16_t *p) {
    const v128_t w = wasm_i32x4_extend_low_i16x8(wasm_v128_load32_zero(p));
    return wasm_i32x4_shuffle(w, w, 0, 0, 1, 1);
}
// Four 16-bit values, each repeated.
inline v128_t load4_doubled(const int16_t *p) {
    const v128_t four = wasm_v128_load64_zero(p);
    return wasm_i16x8_shuffle(four, four, 0, 0, 1, 1, 2, 2, 3, 3);
}

// All ones in the first `lanes` (0 to 8) 16-bit lanes, zero in the rest.
inline v128_t first_lanes(uint32_t lanes) {
    const v128_t index = wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7);
    return wasm_i16x8_lt(index, wasm_i16x8_splat(static_cast<int16_t>(lanes)));
}

// The eight 16-bit samples of a vector in reverse order.
inline v128_t reverse16(v128_t v) { return wasm_i16x8_shuffle(v, v, 7, 6, 5, 4, 3, 2, 1, 0); }
// The four 32-bit lanes (four 32-bit samples, or four 16-bit stereo frames)
// in reverse order.
inline v128_t reverse32(v128_t v) { return wasm_i32x4_shuffle(v, v, 3, 2, 1, 0); }
// The two 64-bit lanes (two 32-bit stereo frames) swapped.
inline v128_t reverse64(v128_t v) { return wasm_i64x2_shuffle(v, v, 1, 0); }

// The 16-bit lanes of a and b interleaved: a0 b0 a1 b1 ... of the low and of
// the high halves.
inline v128_t interleave_lo16(v128_t a, v128_t b) {
    return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
}
inline v128_t interleave_hi16(v128_t a, v128_t b) {
    return wasm_i16x8_shuffle(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
}
inline v128_t interleave_lo32(v128_t a, v128_t b) { return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5); }
inline v128_t interleave_hi32(v128_t a, v128_t b) { return wasm_i32x4_shuffle(a, b, 2, 6, 3, 7); }

// The sums of the two products of each pair of 16-bit lanes, each sum
// shifted by 8 (the dot product forms it exactly).
inline v128_t pair_sums(v128_t samples, v128_t coefs) {
    return wasm_i32x4_shr(wasm_i32x4_dot_i16x8(samples, coefs), 8);
}
// Eight 16-bit products, each shifted by 8 before it is added, summed into
// four lanes (lane l holds the products of lanes l and l + 4).
inline v128_t shifted_products(v128_t c, v128_t s) {
    return wasm_i32x4_add(wasm_i32x4_shr(wasm_i32x4_extmul_low_i16x8(c, s), 8),
                          wasm_i32x4_shr(wasm_i32x4_extmul_high_i16x8(c, s), 8));
}
// acc plus the four 64-bit products of four 32-bit samples and four 32-bit
// coefficients, in two 64-bit lanes (lane l the products of lanes l and l + 2).
inline v128_t add_products64(v128_t acc, v128_t s, v128_t c) {
    acc = wasm_i64x2_add(acc, wasm_i64x2_extmul_low_i32x4(s, c));
    return wasm_i64x2_add(acc, wasm_i64x2_extmul_high_i32x4(s, c));
}

// b + ((r * d) >> 7) in eight 16-bit lanes for r from 0 to 127: the product
// in 32 bits, its shifted value fits 16 bits (being at most |d|).
inline v128_t interpolate(v128_t b, v128_t d, v128_t r) {
    const v128_t lo = wasm_i32x4_shr(wasm_i32x4_extmul_low_i16x8(r, d), 7);
    const v128_t hi = wasm_i32x4_shr(wasm_i32x4_extmul_high_i16x8(r, d), 7);
    return wasm_i16x8_add(b, wasm_i16x8_shuffle(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14));
}

// The sum of the four 32-bit lanes.
inline int32_t horizontal(v128_t v) {
    v = wasm_i32x4_add(v, wasm_i32x4_shuffle(v, v, 2, 3, 0, 1));
    v = wasm_i32x4_add(v, wasm_i32x4_shuffle(v, v, 1, 0, 3, 2));
    return wasm_i32x4_extract_lane(v, 0);
}
// The sums of the even and of the odd 32-bit lanes (left and right of
// interleaved stereo).
inline void frame_sums(v128_t v, int32_t *lr) {
    v = wasm_i32x4_add(v, wasm_i32x4_shuffle(v, v, 2, 3, 0, 1));
    lr[0] = wasm_i32x4_extract_lane(v, 0);
    lr[1] = wasm_i32x4_extract_lane(v, 1);
}
// The sum of the two 64-bit lanes.
inline int64_t horizontal64(v128_t v) {
    return wasm_i64x2_extract_lane(v, 0) + wasm_i64x2_extract_lane(v, 1);
}

}  // namespace roduvivir::simd128
