// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "arb/derived_table.h"

#include "roduvivir32.h"

namespace roduvivir {

void build_derived_table(int16_t *table) {
    int16_t *h = table;
    int16_t *dh = table + kDeltaOffset;
    for (uint32_t j = 0; j < kHalfFilterPoints; ++j) h[j] = SRCTable3[23040 - 5 * j];
    for (uint32_t j = 0; j + 1 < kHalfFilterPoints; ++j) {
        dh[j] = static_cast<int16_t>(h[j + 1] - h[j]);
    }
    // The left wing may interpolate from the outermost point.
    dh[kHalfFilterPoints - 1] = h[kHalfFilterPoints - 1];
}

}  // namespace roduvivir
