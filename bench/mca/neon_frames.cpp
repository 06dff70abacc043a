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

namespace mca {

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

template <class W, Layout L>
using Up = roduvivir::NeonColumnBlocks::Frames<W, L>;
// The stride table's shape of ratios up to about 1.18 (48000 -> 44056 among them).
template <class W, Layout L>
using Down = roduvivir::NeonStrideBlocks<2, 1>::Frames<W, L>;

// A region named path_direction_width_history_frames, and the steps of
// Frames inside it.
#define STEPS(name, ...)                                                                     \
    struct name {                                                                            \
        static void begin() { asm volatile("// LLVM-MCA-BEGIN " #name ::: "memory"); }     \
        static void end() { asm volatile("// LLVM-MCA-END " #name ::: "memory"); }         \
    };                                                                                       \
    template __VA_ARGS__::Sample *steps<__VA_ARGS__, name>(Zelvor_Instance *, __VA_ARGS__::Sample *, \
                                                           uint32_t)

STEPS(arbitrary_up_16bit_mono_2frames, Up<Width16, Layout::Mono>);
STEPS(arbitrary_up_16bit_stereo_2frames, Up<Width16, Layout::Stereo>);
STEPS(arbitrary_up_32bit_mono_2frames, Up<Width32, Layout::Mono>);
STEPS(arbitrary_up_32bit_stereo_1frames, Up<Width32, Layout::Stereo>);
STEPS(arbitrary_down_16bit_mono_1frames, Down<Width16, Layout::Mono>);
STEPS(arbitrary_down_16bit_stereo_1frames, Down<Width16, Layout::Stereo>);
STEPS(arbitrary_down_32bit_mono_1frames, Down<Width32, Layout::Mono>);
STEPS(arbitrary_down_32bit_stereo_1frames, Down<Width32, Layout::Stereo>);

}  // namespace mca
