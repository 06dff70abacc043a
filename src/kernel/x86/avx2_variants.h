// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the AVX2 kernels run on x86-64, chosen at run time. Only functions
// compiled for AVX2 (RODUVIVIR_AVX2) may instantiate these.
#pragma once

#include "arb/arb_kernel.h"
#include "arb/arb_wing_filter.h"
#include "arb/x86/arb_columns_avx2.h"
#include "arb/x86/arb_pairs_avx2.h"
#include "arb/x86/arb_stride_avx2.h"
#include "arb/x86/arb_sum_avx2.h"
#include "fast/cached_table_filter.h"
#include "fast/x86/table_sum_avx2.h"

namespace roduvivir {

struct Avx2Variants {
    using TableFilter = CachedTableFilter<Avx2TableSum>;
    using ArbFilter = WingArbFilter<Avx2ArbSum>;
    using ArbForms = ArbSpecials<ForColumns<Avx2ColumnFilter>, ForPairs<Avx2PairFilter>>;
    // Downsampling over a table of the filter laid out per call, tried
    // before the forms above, each in a function of its own (its table
    // takes most of the stack a call may use).
    using ArbTableForms = ArbSpecials<Avx2StrideBlocks<3>, Avx2StrideBlocks<0>>;
};

}  // namespace roduvivir
