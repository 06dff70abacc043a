// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the arbitrary-ratio kernels run with SIMD128: the wing frame filter
// over the SIMD128 wing sums, for upsampling the column filter and for
// downsampling the pair filter.
#pragma once

#include "arb/arb_column_filter.h"
#include "arb/arb_kernel.h"
#include "arb/arb_sum_concepts.h"
#include "arb/arb_wing_filter.h"
#include "kernel/simd128/arb_columns.h"
#include "kernel/simd128/arb_pairs.h"
#include "kernel/simd128/arb_sum.h"
#include "kernel/simd128/isa.h"
#include "kernel/variant_rows.h"

namespace roduvivir {

static_assert(WingSum<Simd128ArbSum>);

struct Simd128ArbMap {
    using Filter = WingArbFilter<Simd128ArbSum>;
    using Forms = ArbSpecials<ForColumns<ColumnArbFilter<Simd128ColumnForm, Simd128ArbSum>>,
                              ForPairs<Simd128PairFilter>>;
};
static_assert(ArbMap<Simd128ArbMap>);

template <class W>
static constexpr KernelVariant<typename W::Sample> kSimd128ArbVariant{
    kSimd128, &arb_kernel_mapped<W, Simd128ArbMap>};

}  // namespace roduvivir
