// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Exported table-path kernels: the one template at each sample width, run
// with the filter of the most capable instruction set the CPU has.
#include "fast/table_kernel.h"
#include "fast/table_kernel_variants.h"
#include "kernel/sample_width.h"
#include "kernel/variant_rows.h"
#include "kernel/vector_support.h"

#if defined(RODUVIVIR_HAS_NEON_KERNELS)
#include "kernel/neon/table_map.h"
#endif
#if defined(RODUVIVIR_HAS_SSE2_KERNELS)
#include "kernel/sse2/table_map.h"
#endif
#if defined(RODUVIVIR_HAS_AVX2_KERNELS)
#include "kernel/avx2/table_map.h"
#endif

namespace roduvivir {

// Both exported kernels and the variant list draw on one table of function pointers per sample
// width. A call goes to an exported function, which passes its width's table to best_variant and
// at once calls the result with its own arguments unchanged. The reference defined here is the
// shared table_kernel template with ScalarTableFilter, and it fills the first row.
template <class W>
uint32_t table_kernel_reference(Zelvor_Instance *inst, typename W::Sample *out,
                                uint32_t out_frames, uint32_t *frames, uint32_t in_channels,
                                uint32_t out_channels) {
    return table_kernel<W, ScalarTableFilter>(inst, out, out_frames, frames, in_channels,
                                              out_channels);
}
// The template bodies live in this source file, so other files can link only to the widths
// instantiated here.
template uint32_t table_kernel_reference<Width16>(Zelvor_Instance *, int16_t *, uint32_t,
                                                  uint32_t *, uint32_t, uint32_t);
template uint32_t table_kernel_reference<Width32>(Zelvor_Instance *, int32_t *, uint32_t,
                                                  uint32_t *, uint32_t, uint32_t);

// The scalar row stands outside the conditionals, so the table has at least one entry in every
// build. Row order carries meaning: a more capable set goes after a lesser one, as AVX2 after
// SSE2.
template <class W>
constexpr KernelVariant<typename W::Sample> kTableVariants[] = {
    {kScalar, &table_kernel_reference<W>},
#if defined(RODUVIVIR_HAS_NEON_KERNELS)
    kNeonTableVariant<W>,
#endif
#if defined(RODUVIVIR_HAS_SSE2_KERNELS)
    kSse2TableVariant<W>,
#endif
#if defined(RODUVIVIR_HAS_AVX2_KERNELS)
    kAvx2TableVariant<W>,
#endif
};

template <class W>
KernelVariants<typename W::Sample> table_kernel_variants() {
    return kTableVariants<W>;
}
template KernelVariants<int16_t> table_kernel_variants<Width16>();
template KernelVariants<int32_t> table_kernel_variants<Width32>();

}  // namespace roduvivir

// Needs the fields ZELVOR32_fastZuvReInit sets for a table-served pair. Equal rates leave coef
// null and phase_count 0, so Driver16::choose sends them, and every glide, to interpZelvor
// instead.
extern "C" uint32_t ZELVOR32_fastZelvor(Zelvor_Instance *inst, int16_t *out, uint32_t out_frames,
                                        uint32_t *frames, uint32_t in_channels,
                                        uint32_t out_channels) {
    return roduvivir::best_variant(roduvivir::kTableVariants<roduvivir::Width16>)(
        inst, out, out_frames, frames, in_channels, out_channels);
}

// Takes int32_t output, the sample width of formats 1 to 3.
extern "C" uint32_t fastZelvor_32BIT(Zelvor_Instance *inst, int32_t *out, uint32_t out_frames,
                                     uint32_t *frames, uint32_t in_channels,
                                     uint32_t out_channels) {
    return roduvivir::best_variant(roduvivir::kTableVariants<roduvivir::Width32>)(
        inst, out, out_frames, frames, in_channels, out_channels);
}
