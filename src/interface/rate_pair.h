// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Rate-pair analysis: which prototype table (if any) serves a pair.
#pragma once

#include <cstdint>

namespace roduvivir {

// Reduces the pair (in either order) to L >= S by their greatest common
// divisor. When a table's phase count is a multiple of L, writes the table and
// the phase factor (phases / L) and returns 1; otherwise leaves them and
// returns 0. L and S are always written.
uint32_t GetTableRelation(uint32_t rate_a, uint32_t rate_b, uint32_t *larger, uint32_t *smaller,
                          const int16_t **table, uint32_t *phase_factor);

}  // namespace roduvivir
