// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Frame filter of the upsampling arbitrary-ratio kernels over the column
// table: the coefficients of one output frame come from one row and one
// fraction, formed by an instruction-set-specific routine `Form`, and the
// whole window x[k - 18] ... x[k + 21] is then one forward sum by `Sum` (the
// vector wing sums), shared by both channels. The lanes beyond the last tap
// are zero and add nothing; the window stays inside the history because the
// drivers keep hist_need (37) frames staged after every read frame.
#pragma once

#include <cstdint>

#include "arb/arb_vector_tables.h"

namespace roduvivir {

template <class Form, class Sum>
struct ColumnArbFilter {
    template <class W, unsigned HC>
    static void frame(const int16_t *, const int16_t *, const typename W::Sample *x, uint32_t k,
                      uint32_t f, uint32_t, typename W::Acc *acc) {
        alignas(32) int16_t cf[kColumnLanes];
        Form::coefficients(kArbColumnTable + column_row(f) * kColumnRowEntries,
                           static_cast<int16_t>(f & 127), cf);
        const typename W::Sample *window = x + static_cast<uint64_t>(k - kColumnPastLanes) * HC;
        Sum::template wings<W, HC>(nullptr, 0, cf, kColumnLanes, window, acc);
    }
};

}  // namespace roduvivir
