// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The SIMD128 block form of the table kernels: a block of frames summed
// from the history planes at once. 16-bit: eight sums (eight frames, four
// stereo ones) fill the lanes of two vectors, which share the horizontal
// sums, the finish and the store; i32x4.dot_i16x8_s forms each pair's
// two-product sum, shifted by 8 before it is added. 32-bit: four sums, exact 64-bit products
// in 64-bit lanes (the sum does not depend on their order), the finish per
// sum.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "fast/history_planes.h"
#include "fast/table_gather.h"
#include "fast/table_kernel.h"
#include "kernel/channel_layout.h"
#include "kernel/sample_width.h"
#include "kernel/simd128/lanes.h"
#include "kernel/simd128/table_planes.h"

namespace roduvivir {

struct Simd128TableBlocks {
    // Frames per block: eight sums at 16 bits (two vectors of four), four at
    // 32 bits.
    template <class W, unsigned HC>
    static constexpr unsigned kBlockFrames = (std::is_same_v<W, Width16> ? 8 : 4) / HC;

    // Block lengths unrolled: 24 (the padded rows of upsampling and mild
    // downsampling) and 20, four taps fewer where the taps end in the first
    // half of the last group of eight (17 taps, upsampling), whose last step
    // then takes four taps. Longer rows run the same steps in a loop: their
    // unrolled forms made the module a third larger for a tenth in speed.
    using BlockLengths = std::integer_sequence<uint32_t, 20, 24>;
    static uint32_t block_length(uint32_t n, uint32_t taps) {
        return round_up(taps, 4) + 4 == n ? n - 4 : n;
    }

    // One block of B 16-bit frames of layout L written to out, from the
    // cursor's position on (which it moves past them): the sums over n taps
    // (a multiple of 8) from the planes, then the finish. With Masked only
    // tail_lanes taps of the last group of eight count (the rows are
    // shorter); the cursor's tails, where it has them, add their four. Each
    // channel of a stereo frame is summed as a mono frame,
    // sharing the coefficients.
    template <Layout L, unsigned B, bool Masked, class Len, class Cursor>
    static int16_t *block(Len n, uint32_t tail_lanes, const TableTaps &t, Cursor &pos,
                          const int16_t *const *past, const int16_t *const *future,
                          int16_t *out) {
        constexpr unsigned HC = history_channels<L>;
        static_assert(B * HC == 8);
        const v128_t tail = simd128::first_lanes(tail_lanes);
        v128_t acc[8];
        for (unsigned i = 0; i < B; ++i) {
            const int16_t *p[HC];
            const int16_t *f[HC];
            frame_windows<Simd128TablePlanes, HC>(pos.first, t.taps, past, future, p, f);
            frame_lanes<HC, Masked, Cursor::kPaired>(n, tail, pos.row_past, pos.row_future, p, f,
                                                      acc + i * HC);
            if constexpr (Cursor::kTails) add_tails<HC>(pos, p, f, acc + i * HC);
            pos.advance();
        }
        return finish_block<L>(sums_of_four(acc), sums_of_four(acc + 4), t.gain, out);
    }

    // The same for 32-bit frames (their rows always padded).
    template <Layout L, unsigned B, bool Masked, class Len, class Cursor>
    static int32_t *block(Len n, uint32_t, const TableTaps &t, Cursor &pos,
                          const int32_t *const *past, const int32_t *const *future,
                          int32_t *out) {
        constexpr unsigned HC = history_channels<L>;
        static_assert(B * HC == 4 && !Masked && !Cursor::kPaired && !Cursor::kTails);
        v128_t acc[B];
        for (unsigned i = 0; i < B; ++i) {
            // Interleaved stereo planes: both channels from the first.
            const int32_t *p[HC];
            const int32_t *f[HC];
            frame_windows<Simd128TablePlanes, HC>(pos.first, t.taps, past, future, p, f);
            acc[i] = frame_lanes32<HC>(n, pos.row_past, pos.row_future, p[0], f[0]);
            pos.advance();
        }
        // Four sums: mono each frame's two lanes added, stereo as they lie.
        int64_t sums[4];
        for (unsigned i = 0; i < B; ++i) {
            if constexpr (HC == 1) {
                sums[i] = simd128::horizontal64(acc[i]);
            } else {
                sums[2 * i] = wasm_i64x2_extract_lane(acc[i], 0);
                sums[2 * i + 1] = wasm_i64x2_extract_lane(acc[i], 1);
            }
        }
        for (unsigned j = 0; j < 4; ++j) {
            const int32_t y = Width32::table_finish(sums[j], t.gain);
            if constexpr (L == Layout::MonoToStereo) {
                out[2 * j] = y;
                out[2 * j + 1] = y;
            } else {
                out[j] = y;
            }
        }
        return out + (L == Layout::MonoToStereo ? 8 : 4);
    }

private:
    // Adds taps tail_at ... tail_at + 3 from the cursor's tails (zero from T
    // on) to the lanes of a frame's sums per channel.
    template <unsigned HC, class Cursor>
    static void add_tails(const Cursor &pos, const int16_t *const *p, const int16_t *const *f,
                          v128_t *acc) {
        using namespace simd128;
        const v128_t pairs = interleave_lo16(wasm_v128_load64_zero(pos.tail_past),
                                             wasm_v128_load64_zero(pos.tail_future));
        for (unsigned ch = 0; ch < HC; ++ch) {
            const v128_t s = wasm_v128_load64_zero(p[ch] + pos.tail_at);
            const v128_t x = wasm_v128_load64_zero(f[ch] + pos.tail_at);
            acc[ch] = wasm_i32x4_add(acc[ch], pair_sums(interleave_lo16(s, x), pairs));
        }
    }

    // The lanes of one frame's sum per channel (acc[ch]), from planes: taps
    // of both sides ascending, eight per step (the last group masked by
    // `tail` when Masked); the channels share the interleaved coefficients,
    // which Paired reads ready from cp (a row of interleave()) instead of
    // forming them from cp and cf.
    template <unsigned HC, bool Masked, bool Paired, class Len>
    static void frame_lanes(Len n, v128_t tail, const int16_t *cp, const int16_t *cf,
                            const int16_t *const *past, const int16_t *const *future,
                            v128_t *acc) {
        using namespace simd128;
        for (unsigned ch = 0; ch < HC; ++ch) acc[ch] = wasm_i32x4_splat(0);
        uint32_t k = 0;
        for (; k + 8 <= n; k += 8) {
            v128_t lo, hi;
            if constexpr (Paired) {
                lo = load(cp + 2 * k);
                hi = load(cp + 2 * k + 8);
            } else {
                v128_t a = load(cp + k);
                v128_t b = load(cf + k);
                if (Masked && k + 8 == n) {
                    a = wasm_v128_and(a, tail);
                    b = wasm_v128_and(b, tail);
                }
                lo = interleave_lo16(a, b);
                hi = interleave_hi16(a, b);
            }
            for (unsigned ch = 0; ch < HC; ++ch) {
                const v128_t s = load(past[ch] + k);
                const v128_t f = load(future[ch] + k);
                acc[ch] = wasm_i32x4_add(acc[ch], pair_sums(interleave_lo16(s, f), lo));
                acc[ch] = wasm_i32x4_add(acc[ch], pair_sums(interleave_hi16(s, f), hi));
            }
        }
        if (k < n) {
            // Four taps: the first half of a group of eight.
            v128_t lo;
            if constexpr (Paired) {
                lo = load(cp + 2 * k);
            } else {
                v128_t a = load(cp + k);
                v128_t b = load(cf + k);
                if constexpr (Masked) {
                    a = wasm_v128_and(a, tail);
                    b = wasm_v128_and(b, tail);
                }
                lo = interleave_lo16(a, b);
            }
            for (unsigned ch = 0; ch < HC; ++ch) {
                const v128_t s = load(past[ch] + k);
                const v128_t f = load(future[ch] + k);
                acc[ch] = wasm_i32x4_add(acc[ch], pair_sums(interleave_lo16(s, f), lo));
            }
        }
    }

    // One 32-bit frame's sum (acc, 64-bit lanes): mono, the partial sums of
    // the even and odd taps; stereo, from interleaved planes, the left and
    // the right sum. Four taps per step, n a multiple of 4.
    template <unsigned HC, class Len>
    static v128_t frame_lanes32(Len n, const int16_t *cp, const int16_t *cf,
                                const int32_t *past, const int32_t *future) {
        using namespace simd128;
        v128_t acc = wasm_i64x2_splat(0);
        for (uint32_t k = 0; k < n; k += 4) {
            const v128_t ka = load4_wide(cp + k);
            const v128_t kb = load4_wide(cf + k);
            if constexpr (HC == 1) {
                acc = add_products64(acc, load(past + k), ka);
                acc = add_products64(acc, load(future + k), kb);
            } else {
                acc = add_products64(acc, load(past + 2 * k), wasm_i32x4_shuffle(ka, ka, 0, 0, 1, 1));
                acc = add_products64(acc, load(past + 2 * k + 4), wasm_i32x4_shuffle(ka, ka, 2, 2, 3, 3));
                acc = add_products64(acc, load(future + 2 * k), wasm_i32x4_shuffle(kb, kb, 0, 0, 1, 1));
                acc = add_products64(acc, load(future + 2 * k + 4), wasm_i32x4_shuffle(kb, kb, 2, 2, 3, 3));
            }
        }
        return acc;
    }

    // The lanes of four 32-bit sums, each added into one lane of the result.
    static v128_t sums_of_four(const v128_t *acc) {
        using namespace simd128;
        const v128_t t0 = wasm_i32x4_add(interleave_lo32(acc[0], acc[1]),
                                         interleave_hi32(acc[0], acc[1]));
        const v128_t t1 = wasm_i32x4_add(interleave_lo32(acc[2], acc[3]),
                                         interleave_hi32(acc[2], acc[3]));
        return wasm_i32x4_add(wasm_i64x2_shuffle(t0, t1, 0, 2), wasm_i64x2_shuffle(t0, t1, 1, 3));
    }

    // Width16::table_finish on eight sums at once (a: the first four),
    // written as frames of layout L. ((s g >> 16) + 16) >> 5 is
    // (s g + 2^20) >> 21, whose value (below 2^25 in magnitude) is the low
    // half of the 64-bit shift; the saturating narrowing is the clamp to 16
    // bits.
    template <Layout L>
    static int16_t *finish_block(v128_t a, v128_t b, int32_t gain, int16_t *out) {
        const v128_t g = wasm_i32x4_splat(static_cast<int16_t>(gain));
        const v128_t half = wasm_i64x2_splat(int64_t{1} << 20);
        auto scaled = [&](v128_t sums) {
            const v128_t lo =
                wasm_i64x2_shr(wasm_i64x2_add(wasm_i64x2_extmul_low_i32x4(sums, g), half), 21);
            const v128_t hi =
                wasm_i64x2_shr(wasm_i64x2_add(wasm_i64x2_extmul_high_i32x4(sums, g), half), 21);
            return wasm_i32x4_shuffle(lo, hi, 0, 2, 4, 6);
        };
        const v128_t y = wasm_i16x8_narrow_i32x4(scaled(a), scaled(b));
        if constexpr (L == Layout::MonoToStereo) {
            simd128::store(out, wasm_i16x8_shuffle(y, y, 0, 0, 1, 1, 2, 2, 3, 3));
            simd128::store(out + 8, wasm_i16x8_shuffle(y, y, 4, 4, 5, 5, 6, 6, 7, 7));
            return out + 16;
        } else {
            simd128::store(out, y);
            return out + 8;
        }
    }
};

}  // namespace roduvivir
