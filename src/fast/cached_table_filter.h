// Vector table filter: coefficient rows from the working buffer's spare area
// (or gathered for the frame when they cannot be kept), summed by an
// instruction-set-specific routine `Sum` with the reference's arithmetic.
// Rows are padded with zeros to a multiple of 8 taps where they fit, and
// kept unpadded where only that fits; the taps past the last multiple of 8
// then take the scalar pairs.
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
          rows_(inst, taps, step, p, padded_),
          // Rows without padding end at the last multiple of 8 of the taps
          // in the vector sums; the rest is the tail.
          row_vector_(rows_.row_len() >= padded_ ? padded_ : taps.taps / 8 * 8) {}

    template <class W, unsigned HC>
    void run(int32_t p, const typename W::Sample *x, uint32_t cur, typename W::Sample *y) const {
        if (!fits_) {
            ScalarTableFilter::apply<W, HC>(t_, p, x, cur, y);
        } else if (rows_.usable()) {
            const uint32_t phase = static_cast<uint32_t>(p);
            const int16_t *past = rows_.row(phase);
            const int16_t *future = rows_.row(t_.phases - phase);
            // The common padded lengths as constants, so that the sums
            // unroll: 24 serves every upsampling pair and mild downsampling,
            // 40 and 56 downsampling by about 2 and 3.
            const bool padded = t_.taps <= row_vector_;
            if (padded && row_vector_ == 24) {
                finish<W, HC>(24, past, future, x, cur, y);
            } else if (padded && row_vector_ == 40) {
                finish<W, HC>(40, past, future, x, cur, y);
            } else if (padded && row_vector_ == 56) {
                finish<W, HC>(56, past, future, x, cur, y);
            } else {
                finish<W, HC>(row_vector_, past, future, x, cur, y);
            }
        } else {
            alignas(16) int16_t local[2 * kMaxGatheredTaps];
            gather_phase(t_, p, padded_, local, local + padded_);
            finish<W, HC>(padded_, local, local + padded_, x, cur, y);
        }
    }

private:
    // Vector sum over the first n taps, the reference's pairs for the rest.
    template <class W, unsigned HC>
    void finish(uint32_t n, const int16_t *cp, const int16_t *cf, const typename W::Sample *x,
                uint32_t cur, typename W::Sample *y) const {
        const typename W::Sample *past = x + static_cast<uint64_t>(cur - t_.taps) * HC;
        const typename W::Sample *top = x + static_cast<uint64_t>(cur + t_.taps - 1) * HC;
        typename W::Acc acc[HC];
        Sum::template sum<W, HC>(n, t_.taps, cp, cf, past, top, acc);
        for (uint32_t k = n; k < t_.taps; ++k) {
            for (unsigned ch = 0; ch < HC; ++ch) {
                acc[ch] += W::table_pair(cp[k], past[k * HC + ch], cf[k],
                                         top[ch - static_cast<int64_t>(k * HC)]);
            }
        }
        for (unsigned ch = 0; ch < HC; ++ch) y[ch] = W::table_finish(acc[ch], t_.gain);
    }

    TableTaps t_;
    uint32_t padded_;
    bool fits_;
    PhaseRows rows_;
    uint32_t row_vector_;
};

}  // namespace roduvivir
