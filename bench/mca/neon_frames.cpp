// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The NEON block loop bodies of the table and arbitrary-ratio kernels, each between
// llvm-mca region markers, for cycle estimates on 64-bit ARM cores
// (bench/mca/neon-estimates.sh). Compiled to assembly only, never run. A
// region is one step of a kernel's walk over its output frames, straight-line
// code: the step's frames (their count follows the region's name in its
// marker) with their coefficients, sums, finish and store, and the position's
// advance. What a
// call does once (laying out the stride table, the walk's own count) is
// outside the regions.
#if !defined(__aarch64__)
#error "for 64-bit ARM only"
#endif

#include <cstdint>

#include "arb/arb_kernel.h"
#include "kernel/channel_layout.h"
#include "kernel/neon/arb_column_blocks.h"
#include "kernel/neon/arb_stride.h"
#include "kernel/neon/table_sum.h"
#include "kernel/sample_width.h"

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
        Marks::template begin<Frames::kBlock>();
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

// The markers of a region named path_direction-or-length_width_history,
// the frames of one step after the name.
#define MARKS(name)                                                                        \
    struct name {                                                                          \
        template <unsigned Frames>                                                         \
        static void begin() {                                                              \
            asm volatile("// LLVM-MCA-BEGIN " #name " frames %c0" ::"i"(Frames) : "memory"); \
        }                                                                                  \
        static void end() { asm volatile("// LLVM-MCA-END " #name ::: "memory"); }       \
    }

// A region and the steps of Frames inside it.
#define STEPS(name, ...)                                                                     \
    MARKS(name);                                                                             \
    template __VA_ARGS__::Sample *steps<__VA_ARGS__, name>(Zelvor_Instance *, __VA_ARGS__::Sample *, \
                                                           uint32_t)

STEPS(arbitrary_up_16bit_mono, Up<Width16, Layout::Mono>);
STEPS(arbitrary_up_16bit_stereo, Up<Width16, Layout::Stereo>);
STEPS(arbitrary_up_32bit_mono, Up<Width32, Layout::Mono>);
STEPS(arbitrary_up_32bit_stereo, Up<Width32, Layout::Stereo>);
STEPS(arbitrary_down_16bit_mono, Down<Width16, Layout::Mono>);
STEPS(arbitrary_down_16bit_stereo, Down<Width16, Layout::Stereo>);
STEPS(arbitrary_down_32bit_mono, Down<Width32, Layout::Mono>);
STEPS(arbitrary_down_32bit_stereo, Down<Width32, Layout::Stereo>);

// The table path's blocks: rows of 20 taps a side (17 rounded up to 4:
// 44100 -> 48000, and 19 at 48000 -> 44100), whole rows, from the planes
// of a call's history. The kernel's cursor moves its rows back by a phase
// count where the phase wraps, a branch the regions cannot follow; here the
// rows move by one step every frame, which costs the same but the wrap.
struct SteadyCursor {
    static constexpr bool kPaired = false;
    static constexpr bool kTails = false;
    int64_t first;
    const int16_t *row_past;
    const int16_t *row_future;
    int64_t row_step;
    uint32_t int_step;
    void advance() {
        first += int_step;
        row_past += row_step;
        row_future -= row_step;
    }
};

template <class W, Layout L, class Marks>
typename W::Sample *table_steps(const roduvivir::TableTaps &taps, SteadyCursor at,
                                const typename W::Sample *const *past,
                                const typename W::Sample *const *future, typename W::Sample *out,
                                uint32_t n) {
    using Sum = roduvivir::NeonTableSum;
    constexpr unsigned B = Sum::kBlockFrames<W, roduvivir::history_channels<L>>;
    for (uint32_t i = 0; i < n; ++i) {
        Marks::template begin<B>();
        out = Sum::block<L, B, false>(std::integral_constant<uint32_t, 20>{}, 0, taps, at, past, future, out);
        Marks::end();
    }
    return out;
}

#define TABLE_STEPS(name, W, L)                                                              \
    MARKS(name);                                                                             \
    template W::Sample *table_steps<W, L, name>(const roduvivir::TableTaps &, SteadyCursor,   \
                                                const W::Sample *const *, const W::Sample *const *, \
                                                W::Sample *, uint32_t)

TABLE_STEPS(table_20taps_16bit_mono, Width16, Layout::Mono);
TABLE_STEPS(table_20taps_16bit_stereo, Width16, Layout::Stereo);
TABLE_STEPS(table_20taps_32bit_mono, Width32, Layout::Mono);
TABLE_STEPS(table_20taps_32bit_stereo, Width32, Layout::Stereo);

}  // namespace mca
