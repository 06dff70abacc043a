// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// WebAssembly SIMD128 coefficient forming from a column table row of the
// upsampling arbitrary-ratio kernels.
#pragma once

#include <wasm_simd128.h>

#include <cstdint>

#include "arb/arb_vector_tables.h"
#include "kernel/simd128/lanes.h"

namespace roduvivir {

// Coefficients of a column table row: b + ((r * d) >> 7), eight lanes at a
// time.
struct Simd128ColumnForm {
    static void coefficients(const int16_t *row, int16_t r, int16_t *cf) {
        using namespace simd128;
        const v128_t rr = wasm_i16x8_splat(r);
        for (uint32_t lane = 0; lane < kColumnLanes; lane += 8) {
            const v128_t b = load(row + column_base_offset(lane));
            const v128_t d = load(row + column_delta_offset(lane));
            store(cf + lane, interpolate(b, d, rr));
        }
    }
};

}  // namespace roduvivir
