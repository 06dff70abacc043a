// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Arbitrary-ratio kernel: the prototype evaluated at any Q15 position by
// linear interpolation in the derived table. One template for both widths.
#pragma once

#include <cstdint>

#include "arb/derived_table.h"
#include "kernel/channel_layout.h"
#include "roduvivir32.h"

namespace roduvivir {

// Accumulator of one channel for the output instant f/32768 of a frame after
// x[-stride] (x points at the channel's sample of the read frame). Distances
// are held in 1/128 of a table entry; one input frame is `scale` of them.
template <class W, unsigned Stride>
inline typename W::Acc arb_filter(const int16_t *h, const int16_t *dh,
                                  const typename W::Sample *x, uint32_t f, uint32_t scale) {
    typename W::Acc acc = 0;
    auto coefficient = [&](uint32_t q) {
        const uint32_t i = q >> 7;
        return h[i] + ((static_cast<int32_t>(q & 127) * dh[i]) >> 7);
    };
    // The left wing may use the last point (its difference is a copy of it).
    const typename W::Sample *past = x - Stride;
    for (uint32_t q = (f * scale) >> 15; (q >> 7) < kHalfFilterPoints; q += scale) {
        acc += W::arb_tap(coefficient(q), *past);
        past -= Stride;
    }
    const typename W::Sample *future = x;
    for (uint32_t q = ((32768 - f) * scale) >> 15; (q >> 7) < kHalfFilterPoints - 1; q += scale) {
        acc += W::arb_tap(coefficient(q), *future);
        future += Stride;
    }
    return acc;
}

// Reference frame filter: each history channel through its inner filter.
struct ScalarArbFilter {
    template <class W, unsigned HC>
    static void frame(const int16_t *h, const int16_t *dh, const typename W::Sample *x,
                      uint32_t k, uint32_t f, uint32_t scale, typename W::Acc *acc) {
        for (unsigned ch = 0; ch < HC; ++ch) {
            acc[ch] = arb_filter<W, HC>(h, dh, x + static_cast<uint64_t>(k) * HC + ch, f, scale);
        }
    }
};

// Read position of the arbitrary-ratio kernels: history frame k and the Q15
// fraction f of the output instant after frame k - 1.
struct ArbCursor {
    uint32_t k, f;
    void advance(uint32_t step) {
        const uint32_t t = step + f;
        k += t >> 15;
        f = t & 32767;
    }
};

// The address n samples before x, as a base that read frames are added to:
// it may lie before the history (never read there), so it is formed as an
// address rather than by pointer arithmetic.
template <class Sample>
inline const Sample *samples_before(const Sample *x, uint64_t n) {
    return reinterpret_cast<const Sample *>(reinterpret_cast<uintptr_t>(x) - n * sizeof(Sample));
}

// The output frames of one call. Frames, built from the record, writes N
// output frames from the cursor on and advances it past them: N =
// Frames::kBlock for as many whole blocks as the call has frames, then N = 1.
// (Built here, it is known to share no memory with the output.)
template <class W, class Frames>
uint32_t arb_walk(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                  uint32_t *frames_in) {
    Frames frames(inst);
    const uint32_t step = static_cast<uint32_t>(inst->phase_step);
    const uint32_t base = inst->hist_base;
    ArbCursor at{base, inst->frac_pos >> 10};
    // Output frame n reads frame base + ((f + n * step) >> 15); the call
    // writes those that read inside the window, as many as the room takes.
    const uint64_t reach = (uint64_t{*frames_in} << 15) - (*frames_in > 0 ? at.f : 0);
    const uint64_t inside = step == 0 ? (*frames_in > 0 ? out_frames : 0) : (reach + step - 1) / step;
    const uint32_t total = inside < out_frames ? static_cast<uint32_t>(inside) : out_frames;
    constexpr unsigned kBlock = Frames::kBlock;
    for (uint32_t n = total / kBlock; n > 0; --n) out = frames.template write<kBlock>(at, out);
    if constexpr (kBlock > 1) {
        for (uint32_t n = total % kBlock; n > 0; --n) out = frames.template write<1>(at, out);
    }
    inst->frac_pos = at.f * 1024;
    *frames_in = at.k - base;
    return total;
}

// Frame by frame through a frame filter: the accumulators of each history
// channel, then the width's scaling, rounding and clamp.
template <class W, Layout L, class Filter>
struct FilteredFrames {
    static constexpr unsigned kBlock = 1;
    static constexpr unsigned HC = history_channels<L>;
    using Sample = typename W::Sample;

    explicit FilteredFrames(const Zelvor_Instance *inst)
        : x(static_cast<const Sample *>(inst->history)),
          h(inst->coef),
          dh(inst->coef_delta),
          step(static_cast<uint32_t>(inst->phase_step)),
          scale(inst->phase_count),
          gain(inst->gain) {}

    template <unsigned N>
    Sample *write(ArbCursor &at, Sample *out) {
        static_assert(N == 1);
        typename W::Acc acc[HC];
        Filter::template frame<W, HC>(h, dh, x, at.k, at.f, scale, acc);
        Sample y[HC];
        for (unsigned ch = 0; ch < HC; ++ch) y[ch] = W::arb_finish(acc[ch], gain);
        at.advance(step);
        return put_frame<L>(out, y);
    }

    const Sample *x;
    const int16_t *h, *dh;
    uint32_t step, scale;
    int32_t gain;
};

// A filter either filters one frame at a time (a static `frame`) or brings
// its own output frames (`Frames<W, L>`, built for each call from the record).
template <class W, Layout L, class Filter>
uint32_t arb_kernel_layout(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                           uint32_t *frames) {
    if constexpr (requires { typename Filter::template Frames<W, L>; }) {
        return arb_walk<W, typename Filter::template Frames<W, L>>(inst, out, out_frames, frames);
    } else {
        return arb_walk<W, FilteredFrames<W, L, Filter>>(inst, out, out_frames, frames);
    }
}

// Whether the record's derived table is where the set-up built it, so that
// the constant copies of it (arb/arb_vector_tables.h) give its taps. A record
// pointing anywhere else is served from its own pointers.
inline bool derived_table_in_place(Zelvor_Instance *inst) {
    const int16_t *table = derived_table_in(inst);
    return inst->coef == table && inst->coef_delta == table + kDeltaOffset;
}

// The filters a derived table in place allows, each for the records it
// `serves` (`serves(inst, out_frames, frames_in)`).
template <class Filter>
struct ForColumns : Filter {
    // Upsampling: the column table's cut-off scale.
    static bool serves(const Zelvor_Instance *inst, uint32_t, uint32_t) {
        return inst->phase_count == 32768;
    }
};
template <class Filter>
struct ForPairs : Filter {
    // Every scale the pair table's zero padding covers.
    static bool serves(const Zelvor_Instance *inst, uint32_t, uint32_t) {
        return inst->phase_count <= 32768;
    }
};

template <class... Special>
struct ArbSpecials {};

// Filter serves every record; the first of Special... that serves a record
// whose derived table is in place takes it instead.
template <class W, class Filter, class... Special>
uint32_t arb_kernel(ArbSpecials<Special...>, Zelvor_Instance *inst, typename W::Sample *out,
                    uint32_t out_frames, uint32_t *frames, uint32_t in_channels,
                    uint32_t out_channels) {
    return dispatch_layout(in_channels, out_channels, [&]<Layout L>() {
        uint32_t written = 0;
        const bool special =
            derived_table_in_place(inst) &&
            ((Special::serves(inst, out_frames, *frames) &&
              (written = arb_kernel_layout<W, L, Special>(inst, out, out_frames, frames), true)) ||
             ...);
        return special ? written : arb_kernel_layout<W, L, Filter>(inst, out, out_frames, frames);
    });
}

// The kernel an instruction set's map names: its frame filter (Map::Filter)
// and the special forms that take the records they serve (Map::Forms, an
// ArbSpecials).
template <class W, class Map>
uint32_t arb_kernel_mapped(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                           uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    return arb_kernel<W, typename Map::Filter>(typename Map::Forms{}, inst, out, out_frames,
                                               frames, in_channels, out_channels);
}

}  // namespace roduvivir
