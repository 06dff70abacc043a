// The table kernel's variants: the scalar reference, kept as the portable
// fallback and the bit-exact reference, and the vector variant of the target,
// which gives the same bits.
#pragma once

#include <cstdint>

#include "interface/vector_support.h"
#include "roduvivir32.h"

namespace roduvivir {

template <class W>
uint32_t table_kernel_reference(Zelvor_Instance *inst, typename W::Sample *out,
                                uint32_t out_frames, uint32_t *frames, uint32_t in_channels,
                                uint32_t out_channels);

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
template <class W>
uint32_t table_kernel_vector(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                             uint32_t *frames, uint32_t in_channels, uint32_t out_channels);
#endif

// The variant the exported kernels run.
template <class W>
uint32_t table_kernel_best(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                           uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
    return table_kernel_vector<W>(inst, out, out_frames, frames, in_channels, out_channels);
#else
    return table_kernel_reference<W>(inst, out, out_frames, frames, in_channels, out_channels);
#endif
}

}  // namespace roduvivir
