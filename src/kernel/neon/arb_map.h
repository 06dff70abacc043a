// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the arbitrary-ratio kernels run with NEON: the wing frame filter over
// the NEON wing sums, and the block forms that take the records they serve
// first (upsampling over the column table, the stride tables, the pairs).
#pragma once

#include "arb/arb_column_filter.h"
#include "arb/arb_kernel.h"
#include "arb/arb_sum_concepts.h"
#include "arb/arb_wing_filter.h"
#include "kernel/neon/arb_column_blocks.h"
#include "kernel/neon/arb_pairs.h"
#include "kernel/neon/arb_stride.h"
#include "kernel/neon/arb_sum.h"
#include "kernel/neon/isa.h"
#include "kernel/variant_rows.h"

namespace roduvivir {

static_assert(WingSum<NeonArbSum>);

struct NeonArbMap {
    using Filter = WingArbFilter<NeonArbSum>;
    using Forms = ArbSpecials<ForColumns<NeonColumnBlocks>, NeonStrideBlocks<2, 1>,
                              NeonStrideBlocks<3, 0>, NeonStrideBlocks<0, 0>,
                              ForPairs<NeonPairFilter>>;
};
static_assert(ArbMap<NeonArbMap>);

template <class W>
static constexpr KernelVariant<typename W::Sample> kNeonArbVariant{
    kNeon, &arb_kernel_mapped<W, NeonArbMap>};

}  // namespace roduvivir
