// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Layout of the constant column table that upsampling arbitrary-ratio kernels
// read instead of the derived table. At a cut-off scale of 32768 every tap of
// a wing reads the derived table 256 entries after the previous one with one
// interpolation fraction, so the taps of one output frame come from two
// columns of the table. A row holds both columns for one position, laid out as
// one coefficient per history frame of the window x[k - 18] ... x[k + 21]:
// lanes 0 to 17 the left wing reversed (lane l weights x[k - 18 + l]), lanes
// 18 to 34 the right wing (lane l weights x[k + l - 18]), zero after that.
//
// Each lane holds a base b and a difference d such that the coefficient is
// b + ((r * d) >> 7) for the position's fraction r = f & 127, for every lane.
// Row f >> 7 serves the fractions f > 0; row 256 serves f = 0, whose right
// wing has one tap fewer.
#pragma once

#include <cstdint>

namespace roduvivir {

inline constexpr uint32_t kColumnRows = 257;
inline constexpr uint32_t kColumnLanes = 40;
inline constexpr uint32_t kColumnPastLanes = 18;
// Bases and differences alternate in blocks of 16 lanes (8 for the last
// block), so each block's bases and differences are one or two vector loads.
inline constexpr uint32_t kColumnRowEntries = 2 * kColumnLanes;

// Entry offsets of lane l's base and difference within a row.
constexpr uint32_t column_base_offset(uint32_t lane) {
    return lane < 32 ? (lane / 16) * 32 + lane % 16 : 64 + (lane - 32);
}
constexpr uint32_t column_delta_offset(uint32_t lane) {
    return column_base_offset(lane) + (lane < 32 ? 16 : 8);
}

inline uint32_t column_row(uint32_t f) { return f == 0 ? kColumnRows - 1 : f >> 7; }

// kColumnRows rows of kColumnRowEntries entries, 32-byte aligned.
extern const int16_t kArbColumnTable[kColumnRows * kColumnRowEntries];

// For every other cut-off scale: the derived table with h[i] and dh[i] side
// by side (entries 2 i and 2 i + 1), so that one 32-bit load fetches both, and
// zero from index 4353 on, far enough that a vector of eight taps starting
// inside the table reads inside it at any scale up to 32768 (7 * 256 entries
// past the last tap).
inline constexpr uint32_t kPairTableIndices = 4353 + 7 * 256;
extern const int16_t kArbPairTable[2 * kPairTableIndices];

}  // namespace roduvivir
