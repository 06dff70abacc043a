// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What an instruction set supplies to the arbitrary-ratio kernels, as
// concepts: its wing sums, its frame filters and the special forms of its
// map. Each set checks them where its map assembles them
// (kernel/<isa>/arb_map.h); the smallest map is the wing filter over the
// set's wing sums with no special forms.
#pragma once

#include <concepts>
#include <cstdint>
#include <utility>

#include "arb/arb_kernel.h"
#include "arb/arb_wing_filter.h"
#include "kernel/channel_layout.h"
#include "kernel/sample_width.h"
#include "roduvivir32.h"

namespace roduvivir {

// The wing sums of one frame (WingArbFilter): wings<W, HC>(left, nl, right,
// nr, at, acc) sets acc[ch] to the left wing's nl taps on the samples before
// frame `at`, read backward, plus the right wing's nr taps from `at` on,
// with W's tap arithmetic; nl and nr are multiples of 8, the coefficients
// zero-padded to them.
template <class S, class W, unsigned HC>
concept WingSumAt = requires(const int16_t *c, uint32_t n, const typename W::Sample *at,
                             typename W::Acc *acc) { S::template wings<W, HC>(c, n, c, n, at, acc); };
template <class S>
concept WingSum = WingSumAt<S, Width16, 1> && WingSumAt<S, Width16, 2> &&
                  WingSumAt<S, Width32, 1> && WingSumAt<S, Width32, 2>;

static_assert(WingSum<PlainArbSum>);

// A frame filter: either frame<W, HC>(h, dh, x, k, f, scale, acc), the
// accumulators of one output frame, or its own output frames Frames<W, L>,
// built from the record for a call, with kBlock and write<N>(cursor, out).
template <class F, class W, unsigned HC>
concept ArbFrameAt = requires(const int16_t *h, const typename W::Sample *x, uint32_t u,
                              typename W::Acc *acc) { F::template frame<W, HC>(h, h, x, u, u, u, acc); };
template <class F, class W, Layout L>
concept ArbFramesAt = requires(ArbCursor &at, typename W::Sample *out) {
    typename F::template Frames<W, L>;
    { F::template Frames<W, L>::kBlock } -> std::convertible_to<unsigned>;
    {
        std::declval<typename F::template Frames<W, L> &>().template write<1>(at, out)
    } -> std::same_as<typename W::Sample *>;
} && std::constructible_from<typename F::template Frames<W, L>, Zelvor_Instance *>;
template <class F, class W>
concept ArbFilterAt = (ArbFrameAt<F, W, 1> && ArbFrameAt<F, W, 2>) ||
                      (ArbFramesAt<F, W, Layout::Mono> && ArbFramesAt<F, W, Layout::MonoToStereo> &&
                       ArbFramesAt<F, W, Layout::Stereo>);
template <class F>
concept ArbFilter = ArbFilterAt<F, Width16> && ArbFilterAt<F, Width32>;

static_assert(ArbFilter<ScalarArbFilter>);

// A special form: a filter for the records it serves(inst, out_frames,
// frames_in), taken before the map's filter where the derived table is in
// place.
template <class F>
concept ArbSpecialForm = ArbFilter<F> && requires(const Zelvor_Instance *inst, uint32_t n) {
    { F::serves(inst, n, n) } -> std::convertible_to<bool>;
};

template <class Forms>
inline constexpr bool kArbFormsValid = false;
template <class... Special>
inline constexpr bool kArbFormsValid<ArbSpecials<Special...>> = (ArbSpecialForm<Special> && ...);

// An instruction set's map for the arbitrary-ratio kernels: Filter serves
// every record, Forms (an ArbSpecials) lists the special forms in the order
// they are tried.
template <class M>
concept ArbMap = ArbFilter<typename M::Filter> && kArbFormsValid<typename M::Forms>;

}  // namespace roduvivir
