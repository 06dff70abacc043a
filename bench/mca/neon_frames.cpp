// The NEON block loop bodies of the arbitrary-ratio kernels, each between
// llvm-mca region markers, for cycle estimates on 64-bit ARM cores
// (bench/mca/neon-estimates.sh). Compiled to assembly only, never run. A
// region is one step of a kernel's walk over its output frames, straight-line
// code: the step's frames (the region's name ends in their count) with their
// coefficients, sums, finish and store, and the position's advance. What a
// call does once (laying out the stride table, the walk's own count) is
// outside the regions.
#if !defined(__aarch64__)
#error "for 64-bit ARM only"
#endif

#include <cstdint>

#include "arb/arb_kernel.h"
#include "arb/arm/arb_column_blocks_neon.h"
#include "arb/arm/arb_stride_neon.h"
#include "interface/channel_layout.h"
#include "interface/sample_width.h"

namespace {

using roduvivir::ArbCursor;
using roduvivir::Layout;
using roduvivir::Width16;
using roduvivir::Width32;

// Steps of one filter's frames for consecutive positions, each step a region.
template <class Frames, class Marks>
typename Frames::Sample *steps(Zelvor_Instance *inst, typename Frames::Sample *out, uint32_t n) {
    const Frames frames(inst);
    ArbCursor at{inst->hist_base, inst->frac_pos >> 10};
    for (uint32_t i = 0; i < n; ++i) {
        Marks::begin();
        out = frames.template write<Frames::kBlock>(at, out);
        Marks::end();
    }
    return out;
}

#define REGION(name)                                                                     \
    struct name {                                                                        \
        static void begin() { asm volatile("// LLVM-MCA-BEGIN " #name ::: "memory"); } \
        static void end() { asm volatile("// LLVM-MCA-END " #name ::: "memory"); }     \
    }

// path_direction_width_history_frames
REGION(arbitrary_up_16bit_mono_2frames);
REGION(arbitrary_up_16bit_stereo_2frames);
REGION(arbitrary_up_32bit_mono_2frames);
REGION(arbitrary_up_32bit_stereo_1frames);
REGION(arbitrary_down_16bit_mono_1frames);
REGION(arbitrary_down_16bit_stereo_1frames);
REGION(arbitrary_down_32bit_mono_1frames);
REGION(arbitrary_down_32bit_stereo_1frames);

template <class W, Layout L>
using Up = roduvivir::NeonColumnBlocks::Frames<W, L>;
// The stride table's shape of ratios up to 1.2 (48000 -> 44056 and the like).
template <class W, Layout L>
using Down = roduvivir::NeonStrideBlocks<2, 1>::Frames<W, L>;

}  // namespace

extern "C" {
int16_t *mca_up16_mono(Zelvor_Instance *inst, int16_t *out, uint32_t n) {
    return steps<Up<Width16, Layout::Mono>, arbitrary_up_16bit_mono_2frames>(inst, out, n);
}
int16_t *mca_up16_stereo(Zelvor_Instance *inst, int16_t *out, uint32_t n) {
    return steps<Up<Width16, Layout::Stereo>, arbitrary_up_16bit_stereo_2frames>(inst, out, n);
}
int32_t *mca_up32_mono(Zelvor_Instance *inst, int32_t *out, uint32_t n) {
    return steps<Up<Width32, Layout::Mono>, arbitrary_up_32bit_mono_2frames>(inst, out, n);
}
int32_t *mca_up32_stereo(Zelvor_Instance *inst, int32_t *out, uint32_t n) {
    return steps<Up<Width32, Layout::Stereo>, arbitrary_up_32bit_stereo_1frames>(inst, out, n);
}
int16_t *mca_down16_mono(Zelvor_Instance *inst, int16_t *out, uint32_t n) {
    return steps<Down<Width16, Layout::Mono>, arbitrary_down_16bit_mono_1frames>(inst, out, n);
}
int16_t *mca_down16_stereo(Zelvor_Instance *inst, int16_t *out, uint32_t n) {
    return steps<Down<Width16, Layout::Stereo>, arbitrary_down_16bit_stereo_1frames>(inst, out, n);
}
int32_t *mca_down32_mono(Zelvor_Instance *inst, int32_t *out, uint32_t n) {
    return steps<Down<Width32, Layout::Mono>, arbitrary_down_32bit_mono_1frames>(inst, out, n);
}
int32_t *mca_down32_stereo(Zelvor_Instance *inst, int32_t *out, uint32_t n) {
    return steps<Down<Width32, Layout::Stereo>, arbitrary_down_32bit_stereo_1frames>(inst, out, n);
}
}
