// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the arbitrary-ratio kernels run with AVX2: the wing frame filter over
// the AVX2 wing sums, the column filter for upsampling and the pair filter
// for the rest. The whole kernel is compiled for AVX2 (everything it calls
// is inlined into it), so that the sums inline into the frame loop; nothing
// AVX2 leaves it.
#pragma once

#include "arb/arb_kernel.h"
#include "arb/arb_sum_concepts.h"
#include "arb/arb_wing_filter.h"
#include "kernel/avx2/arb_columns.h"
#include "kernel/avx2/arb_pairs.h"
#include "kernel/avx2/arb_sum.h"
#include "kernel/avx2/isa.h"
#include "kernel/variant_rows.h"

namespace roduvivir {

static_assert(WingSum<Avx2ArbSum>);

struct Avx2ArbMap {
    using Filter = WingArbFilter<Avx2ArbSum>;
    using Forms = ArbSpecials<ForColumns<Avx2ColumnFilter>, ForPairs<Avx2PairFilter>>;
};
static_assert(ArbMap<Avx2ArbMap>);

template <class W>
RODUVIVIR_AVX2 __attribute__((flatten)) static uint32_t arb_kernel_avx2(
    Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames, uint32_t *frames,
    uint32_t in_channels, uint32_t out_channels) {
    return arb_kernel_mapped<W, Avx2ArbMap>(inst, out, out_frames, frames, in_channels,
                                            out_channels);
}

template <class W>
static constexpr KernelVariant<typename W::Sample> kAvx2ArbVariant{kAvx2, &arb_kernel_avx2<W>};

}  // namespace roduvivir
