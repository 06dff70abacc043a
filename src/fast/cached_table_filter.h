// Vector table filter: coefficient rows from the working buffer's spare area
// (or gathered for the frame when they cannot be kept), summed by an
// instruction-set-specific routine `Sum` with the reference's arithmetic.
#pragma once

#include <cstdint>

#include "fast/phase_cache.h"
#include "fast/table_gather.h"
#include "fast/table_kernel.h"

namespace roduvivir {

template <class Sum>
class CachedTableFilter {
public:
    CachedTableFilter(Zelvor_Instance *inst, const TableTaps &taps, int32_t step, int32_t p)
        : t_(taps),
          padded_(round_up(taps.taps, 8)),
          fits_(taps.taps <= kMaxGatheredTaps),
          rows_(inst, taps, step, p, padded_) {}

    template <class W, unsigned HC>
    void run(int32_t p, const typename W::Sample *x, uint32_t cur, typename W::Sample *y) const {
        if (!fits_) {
            ScalarTableFilter::apply<W, HC>(t_, p, x, cur, y);
        } else if (rows_.usable()) {
            const uint32_t phase = static_cast<uint32_t>(p);
            Sum::template sum<W, HC>(t_, padded_, rows_.row(phase), rows_.row(t_.phases - phase),
                                     x, cur, y);
        } else {
            alignas(16) int16_t local[2 * kMaxGatheredTaps];
            gather_phase(t_, p, padded_, local, local + padded_);
            Sum::template sum<W, HC>(t_, padded_, local, local + padded_, x, cur, y);
        }
    }

private:
    TableTaps t_;
    uint32_t padded_;
    bool fits_;
    PhaseRows rows_;
};

}  // namespace roduvivir
