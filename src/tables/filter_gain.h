// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The instance gain both filter paths derive from AdjustGain.
#pragma once

#include <cstdint>

#include "roduvivir32.h"

namespace roduvivir {

// AdjustGain as it stands when upsampling; scaled by out/in (rounded half up)
// when downsampling, where the filter's cut-off moves down with the output rate.
inline int32_t filter_gain(uint64_t in_rate, uint64_t out_rate) {
    if (out_rate >= in_rate) return AdjustGain;
    return static_cast<int32_t>((in_rate + 2 * out_rate * static_cast<uint32_t>(AdjustGain)) /
                                (2 * in_rate));
}

}  // namespace roduvivir
