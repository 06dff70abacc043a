// Exported arbitrary-ratio kernels and their named inner filters.
#include "arb/arb_kernel.h"
#include "arb/arb_filters.h"
#include "arb/arb_kernel_variants.h"
#include "kernel/sample_width.h"

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
#include "arb/arb_column_filter.h"
#include "arb/arb_wing_filter.h"
#if defined(__aarch64__)
#include "arb/arm/arb_column_blocks_neon.h"
#include "arb/arm/arb_pairs_neon.h"
#include "arb/arm/arb_stride_neon.h"
#include "arb/arm/arb_sum_neon.h"
using VectorArbFilter = roduvivir::WingArbFilter<roduvivir::NeonArbSum>;
using VectorArbSpecials = roduvivir::ArbSpecials<
    roduvivir::ForColumns<roduvivir::NeonColumnBlocks>, roduvivir::NeonStrideBlocks<2, 1>,
    roduvivir::NeonStrideBlocks<3, 0>, roduvivir::NeonStrideBlocks<0, 0>,
    roduvivir::ForPairs<roduvivir::NeonPairFilter>>;
#else
#include "arb/x86/arb_columns_sse2.h"
#include "arb/x86/arb_sum_sse2.h"
using VectorArbFilter = roduvivir::WingArbFilter<roduvivir::Sse2ArbSum>;
// Downsampling keeps the literal filter on the baseline; AVX2 machines run
// the pair filter.
using VectorArbSpecials = roduvivir::ArbSpecials<
    roduvivir::ForColumns<roduvivir::ColumnArbFilter<roduvivir::Sse2ColumnForm, roduvivir::Sse2ArbSum>>>;
#endif
#if defined(RODUVIVIR_HAS_AVX2_KERNELS)
#include "arb/x86/arb_columns_avx2.h"
#include "arb/x86/arb_pairs_avx2.h"
#include "arb/x86/arb_sum_avx2.h"
using Avx2ArbFilter = roduvivir::WingArbFilter<roduvivir::Avx2ArbSum>;
using Avx2ArbSpecials = roduvivir::ArbSpecials<roduvivir::ForColumns<roduvivir::Avx2ColumnFilter>,
                                               roduvivir::ForPairs<roduvivir::Avx2PairFilter>>;
#endif
#include "kernel/cpu_level.h"
#endif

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
    return arb_kernel<W, ::VectorArbFilter>(
        VectorArbSpecials{}, inst, out, out_frames, frames, in_channels, out_channels);
}
template uint32_t arb_kernel_vector<Width16>(Zelvor_Instance *, int16_t *, uint32_t, uint32_t *,
                                             uint32_t, uint32_t);
template uint32_t arb_kernel_vector<Width32>(Zelvor_Instance *, int32_t *, uint32_t, uint32_t *,
                                             uint32_t, uint32_t);

#if defined(RODUVIVIR_HAS_AVX2_KERNELS)
// The whole kernel is compiled for AVX2 (everything it calls is inlined into
// it), so that the sums inline into the frame loop; nothing AVX2 leaves it.
template <class W>
RODUVIVIR_AVX2 __attribute__((flatten)) static uint32_t arb_kernel_avx2(
    Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames, uint32_t *frames,
    uint32_t in_channels, uint32_t out_channels) {
    return arb_kernel<W, ::Avx2ArbFilter>(
        Avx2ArbSpecials{}, inst, out, out_frames, frames, in_channels, out_channels);
}
#endif

template <class W>
ArbKernelFn<W> arb_kernel_for_level(unsigned level) {
    static constexpr ArbKernelFn<W> kByLevel[kCpuLevels] = {
        &arb_kernel_vector<W>,
#if defined(RODUVIVIR_HAS_AVX2_KERNELS)
        &arb_kernel_avx2<W>,
#else
        &arb_kernel_vector<W>,
#endif
    };
    return kByLevel[level < kCpuLevels ? level : 0];
}
template ArbKernelFn<Width16> arb_kernel_for_level<Width16>(unsigned);
template ArbKernelFn<Width32> arb_kernel_for_level<Width32>(unsigned);
#endif

// The variant the exported kernels run.
template <class W>
uint32_t arb_kernel_best(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                         uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
    return arb_kernel_for_level<W>(cpu_level())(inst, out, out_frames, frames, in_channels,
                                                out_channels);
#else
    return arb_kernel_reference<W>(inst, out, out_frames, frames, in_channels, out_channels);
#endif
}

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
    return roduvivir::arb_kernel_best<roduvivir::Width16>(inst, out, out_frames, frames,
                                                          in_channels, out_channels);
}

extern "C" uint32_t ZELVOR32_arbZelvor_32bit(Zelvor_Instance *inst, int32_t *out,
                                             uint32_t out_frames, uint32_t *frames,
                                             uint32_t in_channels, uint32_t out_channels) {
    return roduvivir::arb_kernel_best<roduvivir::Width32>(inst, out, out_frames, frames,
                                                          in_channels, out_channels);
}
