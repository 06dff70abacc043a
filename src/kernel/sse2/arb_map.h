// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the arbitrary-ratio kernels run with SSE2: the wing frame filter over
// the SSE2 wing sums, and for upsampling the column filter. Downsampling
// keeps the wing filter here; AVX2 machines run the pair filter
// (kernel/avx2/arb_map.h).
#pragma once

#include "arb/arb_column_filter.h"
#include "arb/arb_kernel.h"
#include "arb/arb_sum_concepts.h"
#include "arb/arb_wing_filter.h"
#include "kernel/sse2/arb_columns.h"
#include "kernel/sse2/arb_sum.h"
#include "kernel/sse2/isa.h"
#include "kernel/variant_rows.h"

namespace roduvivir {

static_assert(WingSum<Sse2ArbSum>);

struct Sse2ArbMap {
    using Filter = WingArbFilter<Sse2ArbSum>;
    using Forms = ArbSpecials<ForColumns<ColumnArbFilter<Sse2ColumnForm, Sse2ArbSum>>>;
};
static_assert(ArbMap<Sse2ArbMap>);

template <class W>
static constexpr KernelVariant<typename W::Sample> kSse2ArbVariant{
    kSse2, &arb_kernel_mapped<W, Sse2ArbMap>};

}  // namespace roduvivir
