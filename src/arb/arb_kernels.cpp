// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Exported arbitrary-ratio kernels and their named inner filters.
#include "arb/arb_filters.h"
#include "arb/arb_kernel.h"
#include "arb/arb_kernel_variants.h"
#include "kernel/isa_variants.h"
#include "kernel/sample_width.h"
#include "kernel/variant_dispatch.h"

namespace roduvivir {

template <class W>
uint32_t arb_kernel_reference(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                              uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    return arb_kernel<W, ScalarArbFilter>(ArbSpecials<>{}, inst, out, out_frames, frames,
                                          in_channels, out_channels);
}
template uint32_t arb_kernel_reference<Width16>(Zelvor_Instance *, int16_t *, uint32_t, uint32_t *,
                                                uint32_t, uint32_t);
template uint32_t arb_kernel_reference<Width32>(Zelvor_Instance *, int32_t *, uint32_t, uint32_t *,
                                                uint32_t, uint32_t);

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
template <class W>
uint32_t arb_kernel_vector(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                           uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    return arb_kernel<W, BaselineVariants::ArbFilter>(
        BaselineVariants::ArbForms{}, inst, out, out_frames, frames, in_channels, out_channels);
}
template uint32_t arb_kernel_vector<Width16>(Zelvor_Instance *, int16_t *, uint32_t, uint32_t *,
                                             uint32_t, uint32_t);
template uint32_t arb_kernel_vector<Width32>(Zelvor_Instance *, int32_t *, uint32_t, uint32_t *,
                                             uint32_t, uint32_t);

#if defined(RODUVIVIR_HAS_AVX2_KERNELS)
// The whole kernel is compiled for AVX2 (everything it calls is inlined into
// it), so that the sums inline into the frame loop; nothing AVX2 leaves it.
template <class W>
RODUVIVIR_AVX2 __attribute__((flatten, noinline)) static uint32_t arb_kernel_avx2_filters(
    Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames, uint32_t *frames,
    uint32_t in_channels, uint32_t out_channels) {
    return arb_kernel<W, Avx2Variants::ArbFilter>(
        Avx2Variants::ArbForms{}, inst, out, out_frames, frames, in_channels, out_channels);
}

// A form that lays out a table for the call: one function per layout and
// form, so that only its table is on the stack, not beside the others'.
template <class W, Layout L, class Form>
RODUVIVIR_AVX2 __attribute__((flatten, noinline)) static uint32_t arb_table_form_avx2(
    Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames, uint32_t *frames) {
    return arb_kernel_layout<W, L, Form>(inst, out, out_frames, frames);
}

template <class W, class... Form>
static uint32_t arb_kernel_avx2_with(ArbSpecials<Form...>, Zelvor_Instance *inst,
                                     typename W::Sample *out, uint32_t out_frames,
                                     uint32_t *frames, uint32_t in_channels,
                                     uint32_t out_channels) {
    uint32_t written = 0;
    const bool taken =
        derived_table_in_place(inst) &&
        ((Form::serves(inst, out_frames, *frames) &&
          (written = dispatch_layout(in_channels, out_channels, [&]<Layout L>() {
               return arb_table_form_avx2<W, L, Form>(inst, out, out_frames, frames);
           }),
           true)) ||
         ...);
    return taken ? written
                 : arb_kernel_avx2_filters<W>(inst, out, out_frames, frames, in_channels,
                                              out_channels);
}

template <class W>
static uint32_t arb_kernel_avx2(Zelvor_Instance *inst, typename W::Sample *out,
                                uint32_t out_frames, uint32_t *frames, uint32_t in_channels,
                                uint32_t out_channels) {
    return arb_kernel_avx2_with<W>(Avx2Variants::ArbTableForms{}, inst, out, out_frames, frames,
                                   in_channels, out_channels);
}
#endif

#endif

template <class W>
constexpr KernelVariants<typename W::Sample> kArbKernels =
    RODUVIVIR_KERNEL_VARIANTS(&arb_kernel_reference<W>, &arb_kernel_vector<W>, &arb_kernel_avx2<W>);

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
template <class W>
KernelFn<typename W::Sample> arb_kernel_for_level(unsigned level) {
    return variant_for_level(kArbKernels<W>, level);
}
template KernelFn<int16_t> arb_kernel_for_level<Width16>(unsigned);
template KernelFn<int32_t> arb_kernel_for_level<Width32>(unsigned);
#endif

int32_t arbFilterMono(const int16_t *h, const int16_t *dh, const int16_t *x, uint32_t f,
                      uint32_t scale) {
    return arb_filter<Width16, 1>(h, dh, x, f, scale);
}
int32_t arbFilterStereo(const int16_t *h, const int16_t *dh, const int16_t *x, uint32_t f,
                        uint32_t scale) {
    return arb_filter<Width16, 2>(h, dh, x, f, scale);
}
int64_t arbFilterMono_32bit(const int16_t *h, const int16_t *dh, const int32_t *x, uint32_t f,
                            uint32_t scale) {
    return arb_filter<Width32, 1>(h, dh, x, f, scale);
}
int64_t arbFilterStereo_32bit(const int16_t *h, const int16_t *dh, const int32_t *x, uint32_t f,
                              uint32_t scale) {
    return arb_filter<Width32, 2>(h, dh, x, f, scale);
}

}  // namespace roduvivir

extern "C" uint32_t ZELVOR32_arbZelvor(Zelvor_Instance *inst, int16_t *out, uint32_t out_frames,
                                       uint32_t *frames, uint32_t in_channels,
                                       uint32_t out_channels) {
    return roduvivir::best_variant(roduvivir::kArbKernels<roduvivir::Width16>)(
        inst, out, out_frames, frames, in_channels, out_channels);
}

extern "C" uint32_t ZELVOR32_arbZelvor_32bit(Zelvor_Instance *inst, int32_t *out,
                                             uint32_t out_frames, uint32_t *frames,
                                             uint32_t in_channels, uint32_t out_channels) {
    return roduvivir::best_variant(roduvivir::kArbKernels<roduvivir::Width32>)(
        inst, out, out_frames, frames, in_channels, out_channels);
}
