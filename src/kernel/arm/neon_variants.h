// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the vector kernels run on 64-bit ARM (NEON, always present): the
// table path's filter and the arbitrary-ratio path's frame filter and block
// forms.
#pragma once

#include "arb/arb_column_filter.h"
#include "arb/arb_kernel.h"
#include "arb/arb_wing_filter.h"
#include "arb/arm/arb_column_blocks_neon.h"
#include "arb/arm/arb_pairs_neon.h"
#include "arb/arm/arb_stride_neon.h"
#include "arb/arm/arb_sum_neon.h"
#include "fast/cached_table_filter.h"
#include "fast/arm/table_sum_neon.h"

namespace roduvivir {

struct NeonVariants {
    using TableFilter = CachedTableFilter<NeonTableSum>;
    using ArbFilter = WingArbFilter<NeonArbSum>;
    using ArbForms = ArbSpecials<ForColumns<NeonColumnBlocks>, NeonStrideBlocks<2, 1>,
                                 NeonStrideBlocks<3, 0>, NeonStrideBlocks<0, 0>,
                                 ForPairs<NeonPairFilter>>;
};

using BaselineVariants = NeonVariants;

}  // namespace roduvivir
