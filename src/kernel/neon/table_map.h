// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the table kernels run with NEON: the cached-row filter over the NEON
// table sums, flattened per layout.
#pragma once

#include "fast/cached_table_filter.h"
#include "fast/table_kernel.h"
#include "fast/table_sum_concepts.h"
#include "kernel/neon/isa.h"
#include "kernel/neon/table_sum.h"
#include "kernel/variant_rows.h"

namespace roduvivir {

static_assert(TableSum<NeonTableSum>);
using NeonTableFilter = CachedTableFilter<NeonTableSum>;
static_assert(TableFilter<NeonTableFilter>);

template <class W>
static constexpr KernelVariant<typename W::Sample> kNeonTableVariant{
    kNeon, &table_kernel_flattened<W, NeonTableFilter>};

}  // namespace roduvivir
