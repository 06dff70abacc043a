// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// WebAssembly SIMD128 sums of single table frames, read from the history as
// it lies, the future side reversed per load. 16-bit: the past and the
// reversed future samples are interleaved with their coefficients so that
// i32x4.dot_i16x8_s forms exactly the two-product sum of each pair, which is
// then shifted by 8 before it is added, as the reference does. 32-bit: the
// products are unshifted 64-bit values (i64x2.extmul), so the lane split does
// not change the sum. The sums accumulate; the caller adds any tail taps and
// finishes.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>
#include <type_traits>

#include "fast/table_gather.h"
#include "kernel/sample_width.h"
#include "kernel/simd128/lanes.h"

namespace roduvivir {

struct Simd128TableFrames {
    // Sums taps k < n (n a multiple of 8) into acc per channel; coefficients
    // at k >= taps are zero. past: the first of the ascending samples; top:
    // the last, read downward.
    template <class W, unsigned HC>
    static void sum(uint32_t n, uint32_t taps, const int16_t *cp, const int16_t *cf,
                    const typename W::Sample *past, const typename W::Sample *top,
                    typename W::Acc *acc) {
        if constexpr (std::is_same_v<W, Width16>) {
            if constexpr (HC == 1) {
                acc[0] = mono16(cp, cf, n, past, top);
            } else {
                stereo16(cp, cf, n, past, top, acc);
            }
        } else {
            // Four taps (two stereo frames) per step: no need to go past the
            // taps rounded up to 4.
            const uint32_t n4 = n < round_up(taps, 4) ? n : round_up(taps, 4);
            if constexpr (HC == 1) {
                acc[0] = mono32(cp, cf, n4, past, top);
            } else {
                stereo32(cp, cf, n4, past, top, acc);
            }
        }
    }

private:
    static int32_t mono16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                          const int16_t *past, const int16_t *top) {
        using namespace simd128;
        v128_t acc = wasm_i32x4_splat(0);
        for (uint32_t k = 0; k < padded; k += 8) {
            const v128_t f = reverse16(load(top - k - 7));
            const v128_t s = load(past + k);
            const v128_t a = load(cp + k);
            const v128_t b = load(cf + k);
            acc = wasm_i32x4_add(acc, pair_sums(interleave_lo16(s, f), interleave_lo16(a, b)));
            acc = wasm_i32x4_add(acc, pair_sums(interleave_hi16(s, f), interleave_hi16(a, b)));
        }
        return horizontal(acc);
    }

    // Interleaved stereo frames, four taps per half step; each coefficient
    // pair is repeated so that the lanes alternate left, right.
    static void stereo16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                         const int16_t *past, const int16_t *top, int32_t *lr) {
        using namespace simd128;
        v128_t acc = wasm_i32x4_splat(0);
        for (uint32_t k = 0; k < padded; k += 8) {
            const v128_t a = load(cp + k);
            const v128_t b = load(cf + k);
            const v128_t pairs[2] = {interleave_lo16(a, b), interleave_hi16(a, b)};
            for (uint32_t half = 0; half < 2; ++half) {
                const uint32_t j = k + 4 * half;
                const v128_t f = reverse32(load(top - 2 * (j + 3)));
                const v128_t s = load(past + 2 * j);
                const v128_t c = pairs[half];
                acc = wasm_i32x4_add(
                    acc, pair_sums(interleave_lo16(s, f), interleave_lo32(c, c)));
                acc = wasm_i32x4_add(
                    acc, pair_sums(interleave_hi16(s, f), interleave_hi32(c, c)));
            }
        }
        frame_sums(acc, lr);
    }

    static int64_t mono32(const int16_t *cp, const int16_t *cf, uint32_t n, const int32_t *past,
                          const int32_t *top) {
        using namespace simd128;
        v128_t acc = wasm_i64x2_splat(0);
        for (uint32_t k = 0; k < n; k += 4) {
            acc = add_products64(acc, load(past + k), load4_wide(cp + k));
            acc = add_products64(acc, reverse32(load(top - k - 3)), load4_wide(cf + k));
        }
        return horizontal64(acc);
    }

    // Two interleaved stereo frames per vector: each coefficient, repeated,
    // weights both samples of its frame, so the 64-bit lanes are left, right.
    static void stereo32(const int16_t *cp, const int16_t *cf, uint32_t n, const int32_t *past,
                         const int32_t *top, int64_t *lr) {
        using namespace simd128;
        v128_t acc = wasm_i64x2_splat(0);
        for (uint32_t k = 0; k < n; k += 2) {
            acc = add_products64(acc, load(past + 2 * k), load2_doubled_wide(cp + k));
            acc = add_products64(acc, reverse64(load(top - 2 * (k + 1))),
                                 load2_doubled_wide(cf + k));
        }
        lr[0] = wasm_i64x2_extract_lane(acc, 0);
        lr[1] = wasm_i64x2_extract_lane(acc, 1);
    }
};

}  // namespace roduvivir
