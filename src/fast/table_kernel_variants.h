// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The table kernel's variants: the scalar reference, kept as the portable
// fallback and the bit-exact reference, and one row per instruction set of
// the build (fast/table_kernels.cpp), each giving the reference's bits.
#pragma once

#include <cstdint>

#include "kernel/variant_rows.h"
#include "roduvivir32.h"

namespace roduvivir {

template <class W>
uint32_t table_kernel_reference(Zelvor_Instance *inst, typename W::Sample *out,
                                uint32_t out_frames, uint32_t *frames, uint32_t in_channels,
                                uint32_t out_channels);

// Every row, the reference first, the most capable instruction set last.
template <class W>
KernelVariants<typename W::Sample> table_kernel_variants();

}  // namespace roduvivir
