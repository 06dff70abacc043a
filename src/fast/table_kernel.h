// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Table-path polyphase kernel, written once for both sample widths and every
// channel layout. The filter of one output frame is a policy: the scalar
// reference below, or a vector variant that must give the same bits.
#pragma once

#include <cstdint>

#include "kernel/channel_layout.h"
#include "kernel/q25_position.h"
#include "roduvivir32.h"

namespace roduvivir {

// What one output frame's filter needs besides the phase and position.
struct TableTaps {
    const int16_t *coef;
    uint32_t phases;  // Q
    uint32_t taps;    // T
    int32_t gain;
};

// Reference filter: pair k weights the sample T - k frames before cur (at
// coefficient p + kQ) and the one T - 1 - k frames after it (at Q - p + kQ).
// A filter is made once per kernel call and then serves every output frame.
struct ScalarTableFilter {
    ScalarTableFilter(Zelvor_Instance *, const TableTaps &taps, int32_t, int32_t) : t(taps) {}

    template <class W, unsigned HC>
    void run(int32_t p, const typename W::Sample *x, uint32_t cur, typename W::Sample *y) const {
        apply<W, HC>(t, p, x, cur, y);
    }

    template <class W, unsigned HC>
    static void apply(const TableTaps &t, int32_t p, const typename W::Sample *x, uint32_t cur,
                      typename W::Sample *y) {
        const int16_t *c_past = t.coef + p;
        const int16_t *c_future = t.coef + (static_cast<int32_t>(t.phases) - p);
        for (unsigned ch = 0; ch < HC; ++ch) {
            const typename W::Sample *past = x + static_cast<uint64_t>(cur - t.taps) * HC + ch;
            const typename W::Sample *future =
                x + static_cast<uint64_t>(cur + t.taps - 1) * HC + ch;
            typename W::Acc acc = 0;
            for (uint32_t k = 0; k < t.taps; ++k) {
                acc += W::table_pair(c_past[k * t.phases], past[k * HC], c_future[k * t.phases],
                                     future[-static_cast<int64_t>(k * HC)]);
            }
            y[ch] = W::table_finish(acc, t.gain);
        }
    }

    TableTaps t;
};

// Moves the position on by one output frame: the phase falls by the step, and
// a wrap below zero takes one input frame more.
struct TableStep {
    int32_t step;
    uint32_t int_step;
    int32_t phases;

    // Returns whether the phase wrapped. Pos: any integer type holding the
    // frame or an offset from it.
    template <class Pos>
    bool advance(int32_t &p, Pos &cur) const {
        p += step;
        const bool wrapped = p < 0;
        if (wrapped) {
            p += phases;
            ++cur;
        }
        cur += int_step;
        return wrapped;
    }
};

template <class W, Layout L, class Filter>
uint32_t table_kernel_layout(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                             uint32_t *frames) {
    using Sample = typename W::Sample;
    constexpr unsigned HC = history_channels<L>;
    const Sample *x = static_cast<const Sample *>(inst->history);
    const TableTaps taps{inst->coef, inst->phase_count, inst->tap_count, inst->gain};
    const int32_t step = inst->phase_step;
    const uint32_t int_step = inst->int_step;
    const uint32_t base = inst->hist_base;
    const uint32_t end = base + *frames;

    uint32_t cur = base;
    int32_t p = inst->phase;
    uint32_t written = 0;
    if (cur >= end || out_frames == 0) {
        *frames = 0;
        advance_frac_pos(inst, 0);
        return 0;
    }
    const Filter filter(inst, taps, step, p);
    const TableStep stepper{step, int_step, static_cast<int32_t>(taps.phases)};
    // A filter may serve whole blocks of frames first; single frames finish.
    if constexpr (requires { filter.template run_blocks<W, L>(x, out, out_frames, end, p, cur, stepper); }) {
        written = filter.template run_blocks<W, L>(x, out, out_frames, end, p, cur, stepper);
    }
    while (cur < end && written < out_frames) {
        Sample y[HC];
        filter.template run<W, HC>(p, x, cur, y);
        out = put_frame<L>(out, y);
        ++written;
        stepper.advance(p, cur);
    }
    inst->phase = p;
    advance_frac_pos(inst, written);
    *frames = cur - base;
    return written;
}

template <class W, class Filter>
uint32_t table_kernel(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                      uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    return dispatch_layout(in_channels, out_channels, [&]<Layout L>() {
        return table_kernel_layout<W, L, Filter>(inst, out, out_frames, frames);
    });
}

// The kernel with a vector filter: one function per layout, everything it
// calls inlined into it (the sums' unrolled blocks are beyond the inliner's
// budget otherwise, and calls per frame would remain); per layout, so that
// the register allocator sees one layout's loops at a time. An instruction
// set that needs a target attribute repeats these two with it.
template <class W, class Filter, Layout L>
__attribute__((noinline, flatten)) static uint32_t table_kernel_flattened_layout(
    Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames, uint32_t *frames) {
    return table_kernel_layout<W, L, Filter>(inst, out, out_frames, frames);
}

template <class W, class Filter>
uint32_t table_kernel_flattened(Zelvor_Instance *inst, typename W::Sample *out,
                                uint32_t out_frames, uint32_t *frames, uint32_t in_channels,
                                uint32_t out_channels) {
    return dispatch_layout(in_channels, out_channels, [&]<Layout L>() {
        return table_kernel_flattened_layout<W, Filter, L>(inst, out, out_frames, frames);
    });
}

}  // namespace roduvivir
