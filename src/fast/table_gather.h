// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Gathers the coefficients of one output phase into contiguous arrays, once
// per output frame (a run of taps at a time), so that both channels and the
// vector lanes read them sequentially instead of at a stride of phase_count
// entries.
#pragma once

#include <cstdint>

#include "fast/table_kernel.h"

namespace roduvivir {

// Taps beyond this fall back to the reference filter (the history cannot
// serve them anyway: hist_need would exceed the 1024-frame history).
inline constexpr uint32_t kMaxGatheredTaps = 1024;

inline uint32_t round_up(uint32_t v, uint32_t m) { return (v + m - 1) / m * m; }

// past[k] = coef[p + (from + k)Q], future[k] = coef[Q - p + (from + k)Q] for
// k < count; zero from there up to `padded`, so padded lanes add nothing.
inline void gather_phase(const TableTaps &t, int32_t p, uint32_t from, uint32_t count,
                         uint32_t padded, int16_t *past, int16_t *future) {
    const int16_t *c_past = t.coef + p + uint64_t{from} * t.phases;
    const int16_t *c_future =
        t.coef + (static_cast<int32_t>(t.phases) - p) + uint64_t{from} * t.phases;
    for (uint32_t k = 0; k < count; ++k) {
        past[k] = c_past[k * t.phases];
        future[k] = c_future[k * t.phases];
    }
    for (uint32_t k = count; k < padded; ++k) {
        past[k] = 0;
        future[k] = 0;
    }
}

}  // namespace roduvivir
