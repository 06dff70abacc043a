// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// SSE2 wing sums for the 16-bit arbitrary-ratio kernel (kernel/sse2/arb_wings.h);
// 32-bit samples use the portable sums.
#pragma once

#include <cstdint>
#include <type_traits>

#include "arb/arb_wing_filter.h"
#include "kernel/sample_width.h"
#include "kernel/sse2/arb_wings.h"

namespace roduvivir {

struct Sse2ArbSum {
    template <class W, unsigned HC>
    static void wings(const int16_t *left, uint32_t nl, const int16_t *right, uint32_t nr,
                      const typename W::Sample *at, typename W::Acc *acc) {
        if constexpr (!std::is_same_v<W, Width16>) {
            PlainArbSum::wings<W, HC>(left, nl, right, nr, at, acc);
        } else {
            sse2::arb_wings16<HC>(left, nl, right, nr, at, acc);
        }
    }
};

}  // namespace roduvivir
