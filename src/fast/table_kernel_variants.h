// The table kernel's variants: the scalar reference, kept as the portable
// fallback and the bit-exact reference, and the vector variant of the target
// (NEON on 64-bit ARM, SSE2 on x86-64), which gives the same bits. The choice
// is made at compile time: both vector bases are part of their architecture.
#pragma once

#include <cstdint>

#include "roduvivir32.h"

namespace roduvivir {

template <class W>
uint32_t table_kernel_reference(Zelvor_Instance *inst, typename W::Sample *out,
                                uint32_t out_frames, uint32_t *frames, uint32_t in_channels,
                                uint32_t out_channels);

#if !defined(RODUVIVIR_FORCE_SCALAR) && (defined(__aarch64__) || defined(__x86_64__))
#define RODUVIVIR_HAS_VECTOR_TABLE_KERNEL 1
template <class W>
uint32_t table_kernel_vector(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                             uint32_t *frames, uint32_t in_channels, uint32_t out_channels);
#endif

// The variant the exported kernels run.
template <class W>
uint32_t table_kernel_best(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                           uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
#ifdef RODUVIVIR_HAS_VECTOR_TABLE_KERNEL
    return table_kernel_vector<W>(inst, out, out_frames, frames, in_channels, out_channels);
#else
    return table_kernel_reference<W>(inst, out, out_frames, frames, in_channels, out_channels);
#endif
}

}  // namespace roduvivir
