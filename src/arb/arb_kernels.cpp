// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Exported arbitrary-ratio kernels, run with the filters of the most
// capable instruction set the CPU has, and their named inner filters.
#include "arb/arb_filters.h"
#include "arb/arb_kernel.h"
#include "arb/arb_kernel_variants.h"
#include "kernel/sample_width.h"
#include "kernel/variant_rows.h"
#include "kernel/vector_support.h"

#if defined(RODUVIVIR_HAS_NEON_KERNELS)
#include "kernel/neon/arb_map.h"
#endif
#if defined(RODUVIVIR_HAS_SSE2_KERNELS)
#include "kernel/sse2/arb_map.h"
#endif
#if defined(RODUVIVIR_HAS_AVX2_KERNELS)
#include "kernel/avx2/arb_map.h"
#endif

namespace roduvivir {

// These kernels turn history frames into output frames at an arbitrary rate ratio, and the
// exported entry points choose the variant to run. The scalar reference and the vector maps the
// build includes sit in one table per sample width. Each entry point passes its table to
// best_variant and calls the kernel it returns. The kernel reads position, step and coefficients
// from the record and writes the new position back.
template <class W>
uint32_t arb_kernel_reference(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                              uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    // With no special forms the fold over them is false, so each record goes frame by frame
    // through the scalar filter. On return *frames holds the input frames consumed: at step 30106
    // from fraction 0, 10 input frames give 11 outputs if out has room, and leave fraction 3486.
    return arb_kernel<W, ScalarArbFilter>(ArbSpecials<>{}, inst, out, out_frames, frames,
                                          in_channels, out_channels);
}
template uint32_t arb_kernel_reference<Width16>(Zelvor_Instance *, int16_t *, uint32_t, uint32_t *,
                                                uint32_t, uint32_t);
template uint32_t arb_kernel_reference<Width32>(Zelvor_Instance *, int32_t *, uint32_t, uint32_t *,
                                                uint32_t, uint32_t);

// The scalar row stands outside the #if blocks, so the table is never empty, whatever the build
// includes.
template <class W>
constexpr KernelVariant<typename W::Sample> kArbVariants[] = {
    {kScalar, &arb_kernel_reference<W>},
#if defined(RODUVIVIR_HAS_NEON_KERNELS)
    kNeonArbVariant<W>,
#endif
#if defined(RODUVIVIR_HAS_SSE2_KERNELS)
    kSse2ArbVariant<W>,
#endif
#if defined(RODUVIVIR_HAS_AVX2_KERNELS)
    kAvx2ArbVariant<W>,
#endif
};

template <class W>
KernelVariants<typename W::Sample> arb_kernel_variants() {
    return kArbVariants<W>;
}
template KernelVariants<int16_t> arb_kernel_variants<Width16>();
template KernelVariants<int32_t> arb_kernel_variants<Width32>();

// Needs a non-zero scale, since both wing loops advance by it and would not end otherwise. At f =
// 16384 and scale = 32768 both wings start at distance 16384, table entry 128.
int32_t arbFilterMono(const int16_t *h, const int16_t *dh, const int16_t *x, uint32_t f,
                      uint32_t scale) {
    return arb_filter<Width16, 1>(h, dh, x, f, scale);
}
// Stride 2 stays within one channel of interleaved frames, so x selects the channel and each
// channel takes its own call.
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
    return roduvivir::best_variant(roduvivir::kArbVariants<roduvivir::Width16>)(
        inst, out, out_frames, frames, in_channels, out_channels);
}

extern "C" uint32_t ZELVOR32_arbZelvor_32bit(Zelvor_Instance *inst, int32_t *out,
                                             uint32_t out_frames, uint32_t *frames,
                                             uint32_t in_channels, uint32_t out_channels) {
    return roduvivir::best_variant(roduvivir::kArbVariants<roduvivir::Width32>)(
        inst, out, out_frames, frames, in_channels, out_channels);
}
