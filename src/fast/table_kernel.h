// Table-path polyphase kernel, written once for both sample widths.
#pragma once

#include <cstdint>

#include "interface/channel_layout.h"
#include "roduvivir32.h"

namespace roduvivir {

// Q25 position that the other kernels read after this one hands over.
inline void advance_frac_pos(Zelvor_Instance *inst, uint32_t outputs) {
    const uint64_t moved = static_cast<uint64_t>(inst->cur_ratio) * outputs;
    inst->frac_pos = static_cast<uint32_t>((inst->frac_pos + moved) & ((1u << 25) - 1));
}

// One output of one history channel at phase p: pair k weights the sample
// T - k frames before cur and the one T - 1 - k frames after it.
template <class W, unsigned HC>
inline typename W::Acc table_filter(const int16_t *coef, uint32_t q, uint32_t taps, int32_t p,
                                    const typename W::Sample *past,
                                    const typename W::Sample *future) {
    const int16_t *c_past = coef + p;
    const int16_t *c_future = coef + (static_cast<int32_t>(q) - p);
    typename W::Acc acc = 0;
    for (uint32_t k = 0; k < taps; ++k) {
        acc += W::table_pair(c_past[k * q], past[k * HC], c_future[k * q],
                             future[-static_cast<int64_t>(k * HC)]);
    }
    return acc;
}

template <class W, Layout L>
uint32_t table_kernel_layout(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                             uint32_t *frames) {
    using Sample = typename W::Sample;
    constexpr unsigned HC = history_channels<L>;
    const Sample *x = static_cast<const Sample *>(inst->history);
    const int16_t *coef = inst->coef;
    const uint32_t q = inst->phase_count;
    const uint32_t taps = inst->tap_count;
    const int32_t step = inst->phase_step;
    const uint32_t int_step = inst->int_step;
    const int32_t gain = inst->gain;
    const uint32_t base = inst->hist_base;
    const uint32_t end = base + *frames;

    uint32_t cur = base;
    int32_t p = inst->phase;
    uint32_t written = 0;
    while (cur < end && written < out_frames) {
        Sample y[HC];
        for (unsigned ch = 0; ch < HC; ++ch) {
            const Sample *past = x + static_cast<uint64_t>(cur - taps) * HC + ch;
            const Sample *future = x + static_cast<uint64_t>(cur + taps - 1) * HC + ch;
            y[ch] = W::table_finish(table_filter<W, HC>(coef, q, taps, p, past, future), gain);
        }
        out = put_frame<L>(out, y);
        ++written;
        p += step;
        if (p < 0) {
            p += static_cast<int32_t>(q);
            ++cur;
        }
        cur += int_step;
    }
    inst->phase = p;
    advance_frac_pos(inst, written);
    *frames = cur - base;
    return written;
}

template <class W>
uint32_t table_kernel(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                      uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    return dispatch_layout(in_channels, out_channels, [&]<Layout L>() {
        return table_kernel_layout<W, L>(inst, out, out_frames, frames);
    });
}

}  // namespace roduvivir
