// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the table kernels run with SIMD128: the cached-row filter over the
// SIMD128 table sums (block form and single frames), flattened per layout.
#pragma once

#include "fast/cached_table_filter.h"
#include "fast/table_kernel.h"
#include "fast/table_sum_concepts.h"
#include "kernel/simd128/isa.h"
#include "kernel/simd128/table_sum.h"
#include "kernel/variant_rows.h"

namespace roduvivir {

static_assert(TableSum<Simd128TableSum>);
using Simd128TableFilter = CachedTableFilter<Simd128TableSum>;
static_assert(TableFilter<Simd128TableFilter>);

template <class W>
static constexpr KernelVariant<typename W::Sample> kSimd128TableVariant{
    kSimd128, &table_kernel_flattened<W, Simd128TableFilter>};

}  // namespace roduvivir
