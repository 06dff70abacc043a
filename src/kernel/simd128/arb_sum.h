// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// WebAssembly SIMD128 wing sums of the arbitrary-ratio kernels. 16-bit: the
// products widened to 32 bits (i32x4.extmul), each shifted by 8 before it is
// added, as the inner filters do. 32-bit: unshifted 64-bit products
// (i64x2.extmul), whose sum the lane split does not change. nl, nr: wing
// lengths padded to a multiple of 8 with zero coefficients; the left wing
// runs backward from the frame before `at`, the right forward from `at`.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>
#include <type_traits>

#include "kernel/sample_width.h"
#include "kernel/simd128/lanes.h"

namespace roduvivir {

struct Simd128ArbSum {
    template <class W, unsigned HC>
    static void wings(const int16_t *left, uint32_t nl, const int16_t *right, uint32_t nr,
                      const typename W::Sample *at, typename W::Acc *acc) {
        if constexpr (std::is_same_v<W, Width16>) {
            wings16<HC>(left, nl, right, nr, at, acc);
        } else {
            wings32<HC>(left, nl, right, nr, at, acc);
        }
    }

private:
    template <unsigned HC>
    static void wings16(const int16_t *left, uint32_t nl, const int16_t *right, uint32_t nr,
                        const int16_t *at, int32_t *acc) {
        using namespace simd128;
        v128_t a = wasm_i32x4_splat(0);
        if constexpr (HC == 1) {
            for (uint32_t j = 0; j < nl; j += 8) {
                a = wasm_i32x4_add(a, shifted_products(load(left + j), reverse16(load(at - j - 8))));
            }
            for (uint32_t j = 0; j < nr; j += 8) {
                a = wasm_i32x4_add(a, shifted_products(load(right + j), load(at + j)));
            }
            acc[0] = horizontal(a);
        } else {
            // Frames are left, right pairs; each coefficient serves both lanes.
            for (uint32_t j = 0; j < nl; j += 4) {
                const v128_t frames = reverse32(load(at - 2 * (j + 4)));
                a = wasm_i32x4_add(a, shifted_products(load4_doubled(left + j), frames));
            }
            for (uint32_t j = 0; j < nr; j += 4) {
                a = wasm_i32x4_add(a, shifted_products(load4_doubled(right + j), load(at + 2 * j)));
            }
            frame_sums(a, acc);
        }
    }

    template <unsigned HC>
    static void wings32(const int16_t *left, uint32_t nl, const int16_t *right, uint32_t nr,
                        const int32_t *at, int64_t *acc) {
        using namespace simd128;
        v128_t a = wasm_i64x2_splat(0);
        if constexpr (HC == 1) {
            for (uint32_t j = 0; j < nl; j += 4) {
                a = add_products64(a, reverse32(load(at - j - 4)), load4_wide(left + j));
            }
            for (uint32_t j = 0; j < nr; j += 4) {
                a = add_products64(a, load(at + j), load4_wide(right + j));
            }
            acc[0] = horizontal64(a);
        } else {
            // Two frames per vector; the 64-bit lanes are left, right.
            for (uint32_t j = 0; j < nl; j += 2) {
                a = add_products64(a, reverse64(load(at - 2 * (j + 2))), load2_doubled_wide(left + j));
            }
            for (uint32_t j = 0; j < nr; j += 2) {
                a = add_products64(a, load(at + 2 * j), load2_doubled_wide(right + j));
            }
            acc[0] = wasm_i64x2_extract_lane(a, 0);
            acc[1] = wasm_i64x2_extract_lane(a, 1);
        }
    }
};

}  // namespace roduvivir
