// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// SIMD128 sums for the table kernels, assembled from their pieces: the steps
// of the history planes, the rows the block form reads, the block form (16
// bits) and the per-frame sums.
#pragma once

#include "kernel/simd128/table_blocks.h"
#include "kernel/simd128/table_frames.h"
#include "kernel/simd128/table_planes.h"
#include "kernel/simd128/table_rows.h"

namespace roduvivir {

struct Simd128TableSum : Simd128TablePlanes, Simd128TableRows, Simd128TableBlocks,
                         Simd128TableFrames {};

}  // namespace roduvivir
