// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the baseline vector kernels run on x86-64 (SSE2, always present).
// Arbitrary-ratio downsampling keeps the frame filter here; AVX2 machines
// run the pair filter (kernel/x86/avx2_variants.h).
#pragma once

#include "arb/arb_column_filter.h"
#include "arb/arb_kernel.h"
#include "arb/arb_wing_filter.h"
#include "arb/x86/arb_columns_sse2.h"
#include "arb/x86/arb_sum_sse2.h"
#include "fast/cached_table_filter.h"
#include "fast/x86/table_sum_sse2.h"

namespace roduvivir {

struct Sse2Variants {
    using TableFilter = CachedTableFilter<Sse2TableSum>;
    using ArbFilter = WingArbFilter<Sse2ArbSum>;
    using ArbForms = ArbSpecials<ForColumns<ColumnArbFilter<Sse2ColumnForm, Sse2ArbSum>>>;
};

using BaselineVariants = Sse2Variants;

}  // namespace roduvivir
