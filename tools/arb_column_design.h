// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The rules behind the column and pair tables (src/arb/arb_vector_tables.h):
// each entry from the derived table h, dh (dh[j] = h[j + 1] - h[j],
// dh[4352] = h[4352]).
// Shared by the generator and the test that checks every entry.
#pragma once

#include <cstdint>

#include "arb/arb_vector_tables.h"
#include "arb/derived_table.h"

namespace roduvivir_design {

struct ColumnEntry {
    int32_t base, delta;
};

// Row c < 256 serves f = 128 c + r (r = 1 ... 127 for c = 0); row 256 f = 0.
inline ColumnEntry column_entry(const int16_t *h, const int16_t *dh, uint32_t row, uint32_t lane) {
    using namespace roduvivir;
    const uint32_t c = row == kColumnRows - 1 ? 0 : row;
    if (lane < kColumnPastLanes) {
        // Left wing tap j at index c + 256 j, fraction r: the derived table as it is.
        const uint32_t j = kColumnPastLanes - 1 - lane;
        const uint32_t i = c + 256 * j;
        if (i >= kHalfFilterPoints) return {0, 0};
        return {h[i], dh[i]};
    }
    const uint32_t j = lane - kColumnPastLanes;
    if (lane >= kColumnPastLanes + 17) return {0, 0};
    if (row == kColumnRows - 1) {
        // f = 0: right wing at index 256 + 256 j, no fraction, below 4352.
        const uint32_t i = 256 + 256 * j;
        if (i >= kHalfFilterPoints - 1) return {0, 0};
        return {h[i], 0};
    }
    // Right wing for f = 128 c + r: distance 32768 - f. For r = 0 that is index
    // 256 - c, fraction 0; for r > 0 index 255 - c with fraction 128 - r, whose
    // coefficient h[i] + (((128 - r) dh[i]) >> 7) equals
    // h[i + 1] + ((r (-dh[i])) >> 7). Both are h[256 - c + 256 j] at r = 0.
    const uint32_t i = 255 - c + 256 * j;
    return {h[i + 1], -dh[i]};
}

// Entry 2 i (base) and 2 i + 1 (difference) of the pair table.
inline ColumnEntry pair_entry(const int16_t *h, const int16_t *dh, uint32_t i) {
    if (i >= roduvivir::kHalfFilterPoints) return {0, 0};
    return {h[i], dh[i]};
}

}  // namespace roduvivir_design
