// The table kernel's variants: the scalar reference, kept as the portable
// fallback and the bit-exact reference, and the vector variants of the
// target, which give the same bits.
#pragma once

#include <cstdint>

#include "kernel/cpu_level.h"
#include "kernel/kernel_fn.h"
#include "kernel/vector_support.h"
#include "roduvivir32.h"

namespace roduvivir {

template <class W>
uint32_t table_kernel_reference(Zelvor_Instance *inst, typename W::Sample *out,
                                uint32_t out_frames, uint32_t *frames, uint32_t in_channels,
                                uint32_t out_channels);

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
template <class W>
using TableKernelFn = KernelFn<typename W::Sample>;

// The baseline vector variant (SSE2 or NEON).
template <class W>
uint32_t table_kernel_vector(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                             uint32_t *frames, uint32_t in_channels, uint32_t out_channels);

// The vector variant for a CPU level (kernel/cpu_level.h); levels the
// build has no variant for give the baseline one.
template <class W>
TableKernelFn<W> table_kernel_for_level(unsigned level);
#endif

// The variant the exported kernels run.
template <class W>
uint32_t table_kernel_best(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                           uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
    return table_kernel_for_level<W>(cpu_level())(inst, out, out_frames, frames, in_channels,
                                                  out_channels);
#else
    return table_kernel_reference<W>(inst, out, out_frames, frames, in_channels, out_channels);
#endif
}

}  // namespace roduvivir
