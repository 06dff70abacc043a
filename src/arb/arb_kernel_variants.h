// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The arbitrary-ratio kernel's variants: the scalar reference and, where the
// build has them, the vector variants, which give the same bits.
#pragma once

#include <cstdint>

#include "kernel/kernel_fn.h"
#include "kernel/vector_support.h"
#include "roduvivir32.h"

namespace roduvivir {

template <class W>
uint32_t arb_kernel_reference(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                              uint32_t *frames, uint32_t in_channels, uint32_t out_channels);

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
// The baseline vector variant (SSE2 or NEON).
template <class W>
uint32_t arb_kernel_vector(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                           uint32_t *frames, uint32_t in_channels, uint32_t out_channels);

// The vector variant for a CPU level (kernel/cpu_level.h); levels the
// build has no variant for give the baseline one.
template <class W>
KernelFn<typename W::Sample> arb_kernel_for_level(unsigned level);
#endif

}  // namespace roduvivir
