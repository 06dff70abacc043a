// Arbitrary-ratio kernel: the prototype evaluated at any Q15 position by
// linear interpolation in the derived table. One template for both widths.
#pragma once

#include <cstdint>
#include <type_traits>

#include "arb/derived_table.h"
#include "interface/channel_layout.h"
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

template <class W, Layout L, class Filter>
uint32_t arb_kernel_layout(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                           uint32_t *frames) {
    using Sample = typename W::Sample;
    constexpr unsigned HC = history_channels<L>;
    const Sample *x = static_cast<const Sample *>(inst->history);
    const int16_t *h = inst->coef;
    const int16_t *dh = inst->coef_delta;
    const uint32_t step = static_cast<uint32_t>(inst->phase_step);
    const uint32_t scale = inst->phase_count;
    const int32_t gain = inst->gain;
    const uint32_t base = inst->hist_base;
    const uint32_t end = base + *frames;

    uint32_t f = inst->frac_pos >> 10;
    uint32_t k = base;
    uint32_t written = 0;
    while (k < end && written < out_frames) {
        typename W::Acc acc[HC];
        Filter::template frame<W, HC>(h, dh, x, k, f, scale, acc);
        Sample y[HC];
        for (unsigned ch = 0; ch < HC; ++ch) y[ch] = W::arb_finish(acc[ch], gain);
        out = put_frame<L>(out, y);
        ++written;
        const uint32_t t = step + f;
        k += t >> 15;
        f = t & 32767;
    }
    inst->frac_pos = f * 1024;
    *frames = k - base;
    return written;
}

// Whether the record's derived table is where the set-up built it, so that
// the constant copies of it (arb/arb_vector_tables.h) give its taps. A record
// pointing anywhere else is served from its own pointers.
inline bool derived_table_in_place(Zelvor_Instance *inst) {
    const int16_t *table = derived_table_in(inst);
    return inst->coef == table && inst->coef_delta == table + kDeltaOffset;
}

// Filter serves every record; ColumnFilter, when given, the records the
// column table serves (upsampling, scale 32768), PairFilter the others the
// pair table serves (scales up to 32768).
template <class W, class Filter, class ColumnFilter = void, class PairFilter = void>
uint32_t arb_kernel(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                    uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    return dispatch_layout(in_channels, out_channels, [&]<Layout L>() {
        if (derived_table_in_place(inst)) {
            if constexpr (!std::is_void_v<ColumnFilter>) {
                if (inst->phase_count == 32768) {
                    return arb_kernel_layout<W, L, ColumnFilter>(inst, out, out_frames, frames);
                }
            }
            if constexpr (!std::is_void_v<PairFilter>) {
                if (inst->phase_count <= 32768) {
                    return arb_kernel_layout<W, L, PairFilter>(inst, out, out_frames, frames);
                }
            }
        }
        return arb_kernel_layout<W, L, Filter>(inst, out, out_frames, frames);
    });
}

}  // namespace roduvivir
