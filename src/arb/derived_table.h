// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The arbitrary path's finely sampled half filter and its neighbour
// differences, derived from the 1280-phase prototype.
#pragma once

#include <cstdint>

#include "interface/instance_layout.h"
#include "roduvivir32.h"

namespace roduvivir {

// h[j] = prototype at j/256 input frames from the centre, j = 0 ... 4352.
inline constexpr uint32_t kHalfFilterPoints = 4353;
// dh follows h: dh[j] = h[j + 1] - h[j], with dh[4352] = h[4352].
inline constexpr uint32_t kDeltaOffset = kHalfFilterPoints;

void build_derived_table(int16_t *table);

// Where the arbitrary set-up builds the table: after the work anchor's plane.
inline int16_t *derived_table_in(Zelvor_Instance *inst) {
    return reinterpret_cast<int16_t *>(static_cast<unsigned char *>(inst->work) +
                                       history_plane_bytes(inst->pcm_format));
}

}  // namespace roduvivir
