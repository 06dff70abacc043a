// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the table kernels run with SSE2: the cached-row filter over the SSE2
// table sums, flattened per layout.
#pragma once

#include "fast/cached_table_filter.h"
#include "fast/table_kernel.h"
#include "fast/table_sum_concepts.h"
#include "kernel/sse2/isa.h"
#include "kernel/sse2/table_sum.h"
#include "kernel/variant_rows.h"

namespace roduvivir {

static_assert(TableSum<Sse2TableSum>);
using Sse2TableFilter = CachedTableFilter<Sse2TableSum>;
static_assert(TableFilter<Sse2TableFilter>);

template <class W>
static constexpr KernelVariant<typename W::Sample> kSse2TableVariant{
    kSse2, &table_kernel_flattened<W, Sse2TableFilter>};

}  // namespace roduvivir
