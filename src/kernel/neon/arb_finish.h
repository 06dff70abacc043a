// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The end of a NEON block of arbitrary-ratio output frames: the accumulators
// of N frames (frame after frame, one vector per history channel) reduced
// together, scaled, rounded and clamped as W::arb_finish does, and the frames
// stored in the call's layout.
//   16-bit: ((acc + 128) >> 8) * gain, 32-bit product, >> 13, saturated to 16
//   bits; four frames' sums come out of one pairwise tree.
//   32-bit: ((acc >> 14) * gain + 16384) >> 15 in 64 bits, saturated to 32
//   bits; the 64-bit product is put together from the two 32-bit halves of
//   acc >> 14 (the high half rounded so that the low one is signed).
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <cstring>

#include "kernel/channel_layout.h"
#include "kernel/neon/lanes.h"
#include "kernel/sample_width.h"

namespace roduvivir {

template <class W>
struct NeonArbAcc;
template <>
struct NeonArbAcc<Width16> {
    using Vector = int32x4_t;
    static Vector zero() { return vdupq_n_s32(0); }
};
template <>
struct NeonArbAcc<Width32> {
    using Vector = int64x2_t;
    static Vector zero() { return vdupq_n_s64(0); }
};

namespace neon_arb {

// The first Count samples of v (a vector of Sample lanes): one store of that
// many bytes.
template <unsigned Count, class Sample, class Vector>
inline void store_first(Sample *out, Vector v) {
    static_assert(Count * sizeof(Sample) <= sizeof(Vector));
    std::memcpy(out, &v, Count * sizeof(Sample));
}

inline int16x4_t finish16(int32x4_t sums, int32_t gain) {
    return vqshrn_n_s32(vmulq_n_s32(vrshrq_n_s32(sums, 8), gain), 13);
}

inline int32x2_t finish32(int64x2_t sums, int32_t gain) {
    const int64x2_t a = vshrq_n_s64(sums, 14);
    int64x2_t p = vshlq_n_s64(vmull_n_s32(vrshrn_n_s64(a, 32), gain), 32);
    p = vmlal_n_s32(p, vmovn_s64(a), gain);
    return vqrshrn_n_s64(p, 15);
}

}  // namespace neon_arb

template <Layout L, unsigned N>
inline int16_t *finish_frames(const int32x4_t *acc, int32_t gain, int16_t *out) {
    constexpr unsigned HC = history_channels<L>;
    constexpr unsigned n = N * HC;
    static_assert(n == 1 || n == 2 || n == 4 || n == 8);
    // Sums i ... i + 3; past the last accumulator the last is repeated.
    auto sums = [&](unsigned i) {
        auto a = [&](unsigned j) { return acc[i + j < n ? i + j : n - 1]; };
        return neon_arb::finish16(neon::lane_sums(a(0), a(1), a(2), a(3)), gain);
    };
    const int16x4_t first = sums(0);
    int16x8_t y;
    if constexpr (n == 8) {
        y = vcombine_s16(first, sums(4));
    } else {
        y = vcombine_s16(first, first);
    }
    if constexpr (L == Layout::MonoToStereo) y = vzip1q_s16(y, y);
    constexpr unsigned kSamples = L == Layout::Mono ? N : 2 * N;
    neon_arb::store_first<kSamples>(out, y);
    return out + kSamples;
}

// From sums already reduced: vector i holds sums 2i and 2i + 1 (of n =
// N * HC, frame after frame; n = 1 in lane 0 alone).
template <Layout L, unsigned N>
inline int32_t *finish_sums(const int64x2_t *sums, int32_t gain, int32_t *out) {
    constexpr unsigned n = N * history_channels<L>;
    static_assert(n == 1 || n % 2 == 0);
    constexpr unsigned kPair = n == 1 ? 1 : 2;
    for (unsigned i = 0; i < (n + 1) / 2; ++i) {
        const int32x2_t y2 = neon_arb::finish32(sums[i], gain);
        int32x4_t y = vcombine_s32(y2, y2);
        if constexpr (L == Layout::MonoToStereo) {
            y = vzip1q_s32(y, y);
            neon_arb::store_first<2 * kPair>(out, y);
            out += 2 * kPair;
        } else {
            neon_arb::store_first<kPair>(out, y);
            out += kPair;
        }
    }
    return out;
}

template <Layout L, unsigned N>
inline int32_t *finish_frames(const int64x2_t *acc, int32_t gain, int32_t *out) {
    constexpr unsigned n = N * history_channels<L>;
    int64x2_t sums[(n + 1) / 2];
    for (unsigned i = 0; i < n; i += 2) sums[i / 2] = neon::lane_sums(acc[i], acc[i + 1 < n ? i + 1 : i]);
    return finish_sums<L, N>(sums, gain, out);
}

}  // namespace roduvivir
