// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The table of the derived filter the NEON downsampling arbitrary-ratio
// kernels read, laid out for the call's scale.
//
// Tap j of a wing starting at distance q0 reads the derived table at
// q0 + j * scale (in 1/128 of an entry). With q0 = 128 I + r and
// j * scale = 128 D_j + m_j, that is entry I + D_j + e_j with fraction
// u_j - 128 e_j, where u_j = r + m_j and e_j = (u_j >= 128). So for a fixed
// start entry I the taps read the points I + D_j and I + D_j + 1 (and the
// one after it, for the difference): the call lays the points out as rows
// R[a][j] = h[a + D_j], one row per start entry a, and a frame reads rows
// I, I + 1 and I + 2 ascending instead of gathering every tap. Per tap it
// then picks the row by e_j and forms h + ((fraction * dh) >> 7) with dh the
// difference of neighbouring rows, exactly the derived table's h and dh:
// h[4352 + 1] is laid out as h[4352] + dh[4352], and every tap at or past a
// wing's limit (4353 on the left, 4352 on the right) is masked to zero.
//
// Columns come in groups of eight, the last one of four where four more
// columns cover the taps; each group is a block of rows: full group g, row a
// is at entry (g * A + a) * 8 (a last half group's rows are four entries), so
// the three rows a frame reads are one load. Scales below kStrideMinScale
// (ratios above 8, whose tables would want more room), and calls too short
// to pay for laying a table out, keep the gathering pair filter.
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "arb/arb_vector_tables.h"
#include "arb/derived_table.h"
#include "kernel/neon/lanes.h"
#include "kernel/unrolled.h"

namespace roduvivir {

// The farthest a wing reaches, in 1/128 of an entry: the left wing's limit.
inline constexpr uint32_t kWingReach = kHalfFilterPoints << 7;

// The table's shape for a scale: columns (the most taps a wing can have)
// rounded up to four, as full groups of eight and at most one of four; rows
// for start entries up to scale >> 7 and two more for the points after them.
struct StrideShape {
    uint32_t columns, full, half, rows;
    constexpr explicit StrideShape(uint32_t scale)
        : columns((kWingReach + scale - 1) / scale),
          full((columns + 3) / 4 / 2),
          half((columns + 3) / 4 % 2),
          rows((scale >> 7) + 3) {}
    constexpr uint32_t groups() const { return full + half; }
    constexpr uint32_t entries() const { return (8 * full + 4 * half) * rows; }
};

// Full groups whose every tap stays below the right wing's limit from any
// start (a start is at most one scale); later groups are masked.
constexpr uint32_t unmasked_groups(uint32_t scale) {
    uint32_t g = 0;
    while (g < StrideShape(scale).full && (8 * g + 8) * uint64_t{scale} < ((kHalfFilterPoints - 1) << 7)) ++g;
    return g;
}

// The table's room: every scale from 4096 up (input/output ratios to 8).
inline constexpr uint32_t kStrideMinScale = 4096;
constexpr uint32_t largest_stride_table() {
    uint32_t most = 0;
    for (uint32_t s = kStrideMinScale; s < 32768; ++s) {
        most = StrideShape(s).entries() > most ? StrideShape(s).entries() : most;
    }
    return most;
}
inline constexpr uint32_t kStrideTableEntries = largest_stride_table();
inline constexpr uint32_t kStrideMaxGroups = StrideShape(kStrideMinScale).groups();

// A call shorter than this gathers: laying the table out costs about what
// gathering a few dozen frames does.
inline constexpr uint32_t kStrideMinFrames = 24;

// The table and what a frame needs of the call's scale.
struct NeonStrideTable {
    uint32_t scale;
    StrideShape shape;
    uint32_t masked;
    // Per group: m_j << 8 and D_j of its columns (a half group's in the
    // low four lanes).
    int16x8_t fraction8[kStrideMaxGroups];
    int16x8_t entry[kStrideMaxGroups];
    alignas(16) int16_t rows_of[kStrideTableEntries];

    explicit NeonStrideTable(uint32_t s);
};

inline NeonStrideTable::NeonStrideTable(uint32_t s) : scale(s), shape(s), masked(unmasked_groups(s)) {
    // A column's points run from D_j < 4353 over the rows: inside the pair table.
    static_assert(kHalfFilterPoints + StrideShape(32767).rows <= kPairTableIndices);
    const int32_t *pairs = reinterpret_cast<const int32_t *>(kArbPairTable);
    const uint32_t rows = shape.rows;
    // The point after the last: h[4352] + dh[4352].
    const int16_t after = static_cast<int16_t>(kArbPairTable[2 * (kHalfFilterPoints - 1)] +
                                               kArbPairTable[2 * (kHalfFilterPoints - 1) + 1]);
    for (uint32_t g = 0; g < shape.groups(); ++g) {
        const uint32_t lanes = g < shape.full ? 8 : 4;
        alignas(16) int16_t m8[8] = {}, d[8] = {};
        const int16_t *source[8];
        for (uint32_t t = 0; t < 8; ++t) {
            const uint32_t j = 8 * g + t;
            const uint64_t q = uint64_t{j} * s;
            if (t < lanes) {
                m8[t] = static_cast<int16_t>((q & 127) << 8);
                d[t] = static_cast<int16_t>(q >> 7);
            }
            // Columns past the last tap are never read unmasked: any points do.
            source[t] = reinterpret_cast<const int16_t *>(pairs + (j < shape.columns ? q >> 7 : 0));
        }
        fraction8[g] = vld1q_s16(m8);
        entry[g] = vld1q_s16(d);
        // Eight rows at a time (the last eight overlapping the ones before):
        // eight points of each column, transposed into rows.
        int16_t *block = rows_of + g * rows * 8;
        auto lay_out = [lanes](const int16_t *const *from, int16_t *to) {
            int16x8_t v[8];
            unrolled<8>([&](auto t) { v[t] = vld2q_s16(from[t]).val[0]; });
            neon::transpose8x8(v);
            if (lanes == 8) {
                unrolled<8>([&](auto i) { vst1q_s16(to + 8 * i, v[i]); });
            } else {
                unrolled<8>([&](auto i) { vst1_s16(to + 4 * i, vget_low_s16(v[i])); });
            }
        };
        const int16_t *from[8];
        unrolled<8>([&](auto t) { from[t] = source[t]; });
        for (uint32_t a0 = 0; a0 + 8 < rows; a0 += 8) {
            lay_out(from, block + a0 * lanes);
            unrolled<8>([&](auto t) { from[t] += 16; });
        }
        unrolled<8>([&](auto t) { from[t] = source[t] + 2 * (rows - 8); });
        lay_out(from, block + (rows - 8) * lanes);
        for (uint32_t t = 0; t < lanes && 8 * g + t < shape.columns; ++t) {
            const uint32_t last = kHalfFilterPoints - static_cast<uint32_t>(d[t]);
            if (static_cast<uint32_t>(d[t]) <= kHalfFilterPoints && last < rows) block[last * lanes + t] = after;
        }
    }
}

}  // namespace roduvivir
