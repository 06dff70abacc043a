// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// AVX2 sums for the table kernels, assembled from their pieces: the steps of
// the history planes, the rows the block form reads, the block form and the
// per-frame sums.
#pragma once

#include "kernel/avx2/table_blocks.h"
#include "kernel/avx2/table_frames.h"
#include "kernel/avx2/table_planes.h"
#include "kernel/avx2/table_rows.h"

namespace roduvivir {

struct Avx2TableSum : Avx2TablePlanes, Avx2TableRows, Avx2TableBlocks, Avx2TableFrames {};

}  // namespace roduvivir
