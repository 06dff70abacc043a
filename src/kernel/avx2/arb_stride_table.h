// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The table of the derived filter the AVX2 downsampling arbitrary-ratio
// kernels read, laid out for the call's scale, so that a frame's taps come
// from a few row loads instead of one gather per tap.
//
// Tap j of a wing starting at distance q0 reads the derived table at
// q0 + j * scale (in 1/128 of an entry). With q0 = 128 I + r and
// j * scale = 128 D_j + m_j, that is entry I + D_j + e_j with fraction
// u_j - 128 e_j, where u_j = r + m_j and e_j = (u_j >= 128). The call lays
// the points out as rows R[a][j] = h[a + D_j], one per start entry a; a
// frame reads rows I, I + 1 and I + 2 and per tap picks h and the difference
// of neighbouring rows by e_j, which are the derived table's h and dh (the
// point after the last, h[4353], is laid out as h[4352] + dh[4352]).
//
// Columns come in groups of eight and the rows follow one another, each of
// all the columns (eight per group), so that one load reads a row's sixteen
// columns of two groups; a vector holds either sixteen columns of one wing or
// one group of both wings, the left wing's in its low half. Taps at or past a wing's limit (4353 on the left, 4352 on the right)
// are masked to zero, in the groups that can reach it.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "arb/derived_table.h"
#include "arb/stride_layout.h"

namespace roduvivir {

// The table's shape for a scale: columns in groups of eight, and the rows.
struct Avx2StrideShape {
    uint32_t columns, groups, rows, width;
    constexpr explicit Avx2StrideShape(uint32_t scale)
        : columns(stride_columns(scale)), groups((columns + 7) / 8), rows(stride_rows(scale)),
          width(8 * groups) {}
    constexpr uint32_t entries() const { return 8 * groups * rows; }
};

inline constexpr uint32_t kAvx2StrideEntries = largest_stride_table<Avx2StrideShape>();
inline constexpr uint32_t kAvx2StrideMaxGroups = Avx2StrideShape(kStrideMinScale).groups;

struct Avx2StrideTable {
    uint32_t scale;
    Avx2StrideShape shape;
    uint32_t unmasked;
    // Per group: m_j << 8 and D_j of its eight columns.
    alignas(16) int16_t fraction8[8 * kAvx2StrideMaxGroups];
    alignas(16) int16_t entry[8 * kAvx2StrideMaxGroups];
    alignas(32) int16_t rows_of[kAvx2StrideEntries];

    // h: the derived table in place (its differences follow it, so reads a
    // little past its end stay in it; they are overwritten or never used).
    Avx2StrideTable(const int16_t *h, uint32_t s)
        : scale(s), shape(s), unmasked(unmasked_groups(s, shape.groups)) {
        const uint32_t rows = shape.rows;
        // A column's first point is below 4353 and its rows stay inside h and dh.
        static_assert(kHalfFilterPoints + Avx2StrideShape(32767).rows + 8 <= 2 * kHalfFilterPoints);
        const int16_t after = static_cast<int16_t>(h[kHalfFilterPoints - 1] +
                                                   h[kDeltaOffset + kHalfFilterPoints - 1]);
        for (uint32_t g = 0; g < shape.groups; ++g) {
            const int16_t *source[8];
            for (uint32_t t = 0; t < 8; ++t) {
                const uint32_t j = 8 * g + t;
                const uint64_t q = uint64_t{j} * s;
                // Columns past the last tap are masked by an entry past
                // both limits; any points do for them.
                const bool real = j < shape.columns;
                fraction8[8 * g + t] = static_cast<int16_t>((q & 127) << 8);
                entry[8 * g + t] = static_cast<int16_t>(real ? q >> 7 : kHalfFilterPoints);
                source[t] = h + (real ? q >> 7 : 0);
            }
            const uint32_t width = shape.width;
            int16_t *block = rows_of + g * 8;
            // Eight rows at a time (the last eight overlapping the ones before).
            for (uint32_t a0 = 0;; a0 += 8) {
                if (a0 + 8 > rows) a0 = rows - 8;
                transpose_rows(source, a0, block + a0 * width, width);
                if (a0 + 8 == rows) break;
            }
            for (uint32_t t = 0; t < 8 && 8 * g + t < shape.columns; ++t) {
                const uint32_t last = kHalfFilterPoints - static_cast<uint32_t>(entry[8 * g + t]);
                if (last < rows) block[last * width + t] = after;
            }
        }
    }

private:
    // Rows a0 ... a0 + 7 of eight columns: points a0 + i of each column,
    // transposed so that a row's eight columns are one vector; rows `width`
    // entries apart.
    static void transpose_rows(const int16_t *const *source, uint32_t a0, int16_t *to,
                               uint32_t width) {
        __m128i v[8];
        for (uint32_t t = 0; t < 8; ++t) {
            v[t] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source[t] + a0));
        }
        __m128i p[8], q[8];
        for (uint32_t t = 0; t < 4; ++t) {
            p[2 * t] = _mm_unpacklo_epi16(v[2 * t], v[2 * t + 1]);
            p[2 * t + 1] = _mm_unpackhi_epi16(v[2 * t], v[2 * t + 1]);
        }
        // p[0]: c0 c1 of rows 0-3, p[1]: rows 4-7; p[2], p[3]: c2 c3; ...
        for (uint32_t t = 0; t < 2; ++t) {
            q[4 * t + 0] = _mm_unpacklo_epi32(p[4 * t + 0], p[4 * t + 2]);
            q[4 * t + 1] = _mm_unpackhi_epi32(p[4 * t + 0], p[4 * t + 2]);
            q[4 * t + 2] = _mm_unpacklo_epi32(p[4 * t + 1], p[4 * t + 3]);
            q[4 * t + 3] = _mm_unpackhi_epi32(p[4 * t + 1], p[4 * t + 3]);
        }
        // q[0]: c0-c3 of rows 0, 1; q[1]: rows 2, 3; q[2]: rows 4, 5; q[3]:
        // rows 6, 7; q[4] ... q[7]: the same for c4-c7.
        for (uint32_t t = 0; t < 4; ++t) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 2 * t * width),
                             _mm_unpacklo_epi64(q[t], q[4 + t]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + (2 * t + 1) * width),
                             _mm_unpackhi_epi64(q[t], q[4 + t]));
        }
    }
};

}  // namespace roduvivir
