// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What an instruction set's table sum supplies to the vector table filter
// (CachedTableFilter), as concepts. Each set checks its sum where its map
// puts it into the filter (kernel/<isa>/table_map.h); the smallest sum is a
// frame sum without a block form.
#pragma once

#include <concepts>
#include <cstdint>

#include "fast/cached_table_filter.h"
#include "fast/table_kernel.h"
#include "kernel/channel_layout.h"
#include "kernel/sample_width.h"
#include "roduvivir32.h"

namespace roduvivir {

// The sum of one output frame: sum<W, HC>(n, taps, cp, cf, past, top, acc)
// adds taps k < n (n a multiple of 8, coefficients zero from taps on) of each
// of HC channels into acc[ch] with W's pair arithmetic; past is the first
// ascending sample, top the last, read downward. kBlockFrames<W, HC> (0: no
// block form) and kBlockTails say what run_blocks() may ask for.
template <class S, class W, unsigned HC>
concept TableFrameSumAt = requires(uint32_t n, const int16_t *c, const typename W::Sample *x,
                                   typename W::Acc *acc) {
    S::template sum<W, HC>(n, n, c, c, x, x, acc);
    { S::template kBlockFrames<W, HC> } -> std::convertible_to<unsigned>;
};
template <class S>
concept TableFrameSum = TableFrameSumAt<S, Width16, 1> && TableFrameSumAt<S, Width16, 2> &&
                        TableFrameSumAt<S, Width32, 1> && TableFrameSumAt<S, Width32, 2> &&
                        requires {
                            { S::kBlockTails } -> std::convertible_to<bool>;
                        };

// The history planes' steps (fast/history_planes.h), for samples Sample:
// kSplitStereo<Sample> (stereo split into one plane per channel),
// kStepFrames<Sample, HC>, reverse_step<HC>(src, dst) and, when split,
// split_step and reverse_split_step.
template <class S, class Sample>
concept TablePlaneStepsFor =
    requires(const Sample *src, Sample *dst) {
        { S::template kSplitStereo<Sample> } -> std::convertible_to<bool>;
        { S::template kStepFrames<Sample, 1> } -> std::convertible_to<uint32_t>;
        { S::template kStepFrames<Sample, 2> } -> std::convertible_to<uint32_t>;
        S::template reverse_step<1>(src, dst);
    } &&
    (S::template kSplitStereo<Sample>
         ? requires(const Sample *src, Sample *l, Sample *r) {
               S::split_step(src, l, r);
               S::reverse_split_step(src, l, r);
           }
         : requires(const Sample *src, Sample *dst) { S::template reverse_step<2>(src, dst); });

// The block form at one width and layout: block<L, B, Masked>(length,
// tail_lanes, taps, cursor, past planes, future planes, out) writes B frames
// from the cursor on, moves the cursor past them and returns the output
// after them.
template <class S, class W, Layout L>
concept TableBlockAt =
    S::template kBlockFrames<W, history_channels<L>> == 0 ||
    requires(uint32_t n, const TableTaps &t, BlockCursor<false> &pos,
             const typename W::Sample *const *planes, typename W::Sample *out) {
        {
            S::template block<L, S::template kBlockFrames<W, history_channels<L>>, false>(
                n, n, t, pos, planes, planes, out)
        } -> std::same_as<typename W::Sample *>;
    };

// A block form for some width: the planes' steps, the lengths it unrolls
// (BlockLengths), the length its blocks take (block_length(n, taps)), the
// int16 values per tap of a row of interleave<W>() (kPairedValues<W>, 0 for
// none) and block<>() at every layout; with kBlockTails also the tails'
// steps of PhaseRows::build_tails().
template <class S>
concept TableBlockSum =
    TablePlaneStepsFor<S, int16_t> && TablePlaneStepsFor<S, int32_t> &&
    requires(uint32_t n) {
        typename S::BlockLengths;
        { S::block_length(n, n) } -> std::convertible_to<uint32_t>;
        { S::template kPairedValues<Width16> } -> std::convertible_to<uint32_t>;
        { S::template kPairedValues<Width32> } -> std::convertible_to<uint32_t>;
    } &&
    TableBlockAt<S, Width16, Layout::Mono> && TableBlockAt<S, Width16, Layout::MonoToStereo> &&
    TableBlockAt<S, Width16, Layout::Stereo> && TableBlockAt<S, Width32, Layout::Mono> &&
    TableBlockAt<S, Width32, Layout::MonoToStereo> && TableBlockAt<S, Width32, Layout::Stereo> &&
    (!S::kBlockTails || requires(const int16_t *src, uint32_t q, int16_t *dst) {
        { S::kTailStepRows } -> std::convertible_to<uint32_t>;
        S::template tails_step<1>(src, q, q, dst);
    });

// Whether a frame sum has a block form at any width and layout.
template <class S>
inline constexpr bool kHasTableBlocks =
    S::template kBlockFrames<Width16, 1> != 0 || S::template kBlockFrames<Width16, 2> != 0 ||
    S::template kBlockFrames<Width32, 1> != 0 || S::template kBlockFrames<Width32, 2> != 0;

// Everything CachedTableFilter<S> calls.
template <class S>
concept TableSum = TableFrameSum<S> && (!kHasTableBlocks<S> || TableBlockSum<S>);

// A table kernel's filter (ScalarTableFilter, CachedTableFilter<Sum>): made
// once per call from the record, the taps, the step and the phase, then
// run<W, HC>(p, x, cur, y) writes the HC results of the frame at cur.
template <class F, class W, unsigned HC>
concept TableFilterAt = requires(const F &f, int32_t p, const typename W::Sample *x, uint32_t cur,
                                 typename W::Sample *y) { f.template run<W, HC>(p, x, cur, y); };
template <class F>
concept TableFilter = std::constructible_from<F, Zelvor_Instance *, const TableTaps &, int32_t,
                                              int32_t> &&
                      TableFilterAt<F, Width16, 1> && TableFilterAt<F, Width16, 2> &&
                      TableFilterAt<F, Width32, 1> && TableFilterAt<F, Width32, 2>;

static_assert(TableFilter<ScalarTableFilter>);

}  // namespace roduvivir
