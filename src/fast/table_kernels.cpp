// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Exported table-path kernels: the one template at each sample width, with
// the vector filter where the build has one.
#include "fast/table_kernel.h"
#include "fast/table_kernel_variants.h"
#include "kernel/isa_variants.h"
#include "kernel/sample_width.h"
#include "kernel/variant_dispatch.h"

namespace roduvivir {

template <class W>
uint32_t table_kernel_reference(Zelvor_Instance *inst, typename W::Sample *out,
                                uint32_t out_frames, uint32_t *frames, uint32_t in_channels,
                                uint32_t out_channels) {
    return table_kernel<W, ScalarTableFilter>(inst, out, out_frames, frames, in_channels,
                                              out_channels);
}
template uint32_t table_kernel_reference<Width16>(Zelvor_Instance *, int16_t *, uint32_t,
                                                  uint32_t *, uint32_t, uint32_t);
template uint32_t table_kernel_reference<Width32>(Zelvor_Instance *, int32_t *, uint32_t,
                                                  uint32_t *, uint32_t, uint32_t);

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
// One function per layout, everything it calls inlined into it (the sums'
// unrolled blocks are beyond the inliner's budget otherwise, and calls per
// frame would remain); per layout, so that the register allocator sees one
// layout's loops at a time.
template <class W, Layout L>
__attribute__((noinline, flatten)) static uint32_t table_kernel_vector_layout(
    Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames, uint32_t *frames) {
    return table_kernel_layout<W, L, BaselineVariants::TableFilter>(inst, out, out_frames, frames);
}

template <class W>
uint32_t table_kernel_vector(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                             uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    return dispatch_layout(in_channels, out_channels, [&]<Layout L>() {
        return table_kernel_vector_layout<W, L>(inst, out, out_frames, frames);
    });
}
template uint32_t table_kernel_vector<Width16>(Zelvor_Instance *, int16_t *, uint32_t,
                                               uint32_t *, uint32_t, uint32_t);
template uint32_t table_kernel_vector<Width32>(Zelvor_Instance *, int32_t *, uint32_t,
                                               uint32_t *, uint32_t, uint32_t);

#if defined(RODUVIVIR_HAS_AVX2_KERNELS)
// The same compiled for AVX2: nothing AVX2 leaves these functions.
template <class W, Layout L>
RODUVIVIR_AVX2 __attribute__((noinline, flatten)) static uint32_t table_kernel_avx2_layout(
    Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames, uint32_t *frames) {
    return table_kernel_layout<W, L, Avx2Variants::TableFilter>(inst, out, out_frames, frames);
}

template <class W>
static uint32_t table_kernel_avx2(Zelvor_Instance *inst, typename W::Sample *out,
                                  uint32_t out_frames, uint32_t *frames, uint32_t in_channels,
                                  uint32_t out_channels) {
    return dispatch_layout(in_channels, out_channels, [&]<Layout L>() {
        return table_kernel_avx2_layout<W, L>(inst, out, out_frames, frames);
    });
}
#endif

#endif

template <class W>
constexpr KernelVariants<typename W::Sample> kTableKernels =
    RODUVIVIR_KERNEL_VARIANTS(&table_kernel_reference<W>, &table_kernel_vector<W>,
                              &table_kernel_avx2<W>);

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
template <class W>
KernelFn<typename W::Sample> table_kernel_for_level(unsigned level) {
    return variant_for_level(kTableKernels<W>, level);
}
template KernelFn<int16_t> table_kernel_for_level<Width16>(unsigned);
template KernelFn<int32_t> table_kernel_for_level<Width32>(unsigned);
#endif

}  // namespace roduvivir

extern "C" uint32_t ZELVOR32_fastZelvor(Zelvor_Instance *inst, int16_t *out, uint32_t out_frames,
                                        uint32_t *frames, uint32_t in_channels,
                                        uint32_t out_channels) {
    return roduvivir::best_variant(roduvivir::kTableKernels<roduvivir::Width16>)(
        inst, out, out_frames, frames, in_channels, out_channels);
}

extern "C" uint32_t fastZelvor_32BIT(Zelvor_Instance *inst, int32_t *out, uint32_t out_frames,
                                     uint32_t *frames, uint32_t in_channels,
                                     uint32_t out_channels) {
    return roduvivir::best_variant(roduvivir::kTableKernels<roduvivir::Width32>)(
        inst, out, out_frames, frames, in_channels, out_channels);
}
