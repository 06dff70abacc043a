// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the vector kernels run in WebAssembly builds with SIMD128
// (-msimd128): the single-frame table sums, the wing sums and, upsampling,
// the column filter, and the pair filter for downsampling.
#pragma once

#include "arb/arb_column_filter.h"
#include "arb/arb_kernel.h"
#include "arb/arb_wing_filter.h"
#include "fast/cached_table_filter.h"
#include "kernel/simd128/arb_columns.h"
#include "kernel/simd128/arb_pairs.h"
#include "kernel/simd128/arb_sum.h"
#include "kernel/simd128/table_sum.h"

namespace roduvivir {

struct Simd128Variants {
    using TableFilter = CachedTableFilter<Simd128TableSum>;
    using ArbFilter = WingArbFilter<Simd128ArbSum>;
    using ArbForms = ArbSpecials<ForColumns<ColumnArbFilter<Simd128ColumnForm, Simd128ArbSum>>,
                                  ForPairs<Simd128PairFilter>>;
};

using BaselineVariants = Simd128Variants;

}  // namespace roduvivir
