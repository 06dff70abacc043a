// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the table kernels run with AVX2: the cached-row filter over the AVX2
// table sums, flattened per layout as table_kernel_flattened() does, here
// compiled for AVX2 so that nothing AVX2 leaves these functions.
#pragma once

#include "fast/cached_table_filter.h"
#include "fast/table_kernel.h"
#include "fast/table_sum_concepts.h"
#include "kernel/avx2/isa.h"
#include "kernel/avx2/table_sum.h"
#include "kernel/channel_layout.h"
#include "kernel/variant_rows.h"

namespace roduvivir {

static_assert(TableSum<Avx2TableSum>);
using Avx2TableFilter = CachedTableFilter<Avx2TableSum>;
static_assert(TableFilter<Avx2TableFilter>);

template <class W, Layout L>
RODUVIVIR_AVX2 __attribute__((noinline, flatten)) static uint32_t table_kernel_avx2_layout(
    Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames, uint32_t *frames) {
    return table_kernel_layout<W, L, Avx2TableFilter>(inst, out, out_frames, frames);
}

template <class W>
static uint32_t table_kernel_avx2(Zelvor_Instance *inst, typename W::Sample *out,
                                  uint32_t out_frames, uint32_t *frames, uint32_t in_channels,
                                  uint32_t out_channels) {
    return dispatch_layout(in_channels, out_channels, [&]<Layout L>() {
        return table_kernel_avx2_layout<W, L>(inst, out, out_frames, frames);
    });
}

template <class W>
static constexpr KernelVariant<typename W::Sample> kAvx2TableVariant{kAvx2,
                                                                    &table_kernel_avx2<W>};

}  // namespace roduvivir
