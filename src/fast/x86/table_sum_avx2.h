// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// AVX2 sums for the table kernels, assembled from their pieces: the steps of
// the history planes, the rows the block form reads, the block form and the
// per-frame sums.
#pragma once

#include "fast/x86/table_blocks_avx2.h"
#include "fast/x86/table_frames_avx2.h"
#include "fast/x86/table_planes_avx2.h"
#include "fast/x86/table_rows_avx2.h"

namespace roduvivir {

struct Avx2TableSum : Avx2TablePlanes, Avx2TableRows, Avx2TableBlocks, Avx2TableFrames {};

}  // namespace roduvivir
