// The arbitrary-ratio kernel's variants: the scalar reference and, where the
// build has one, the vector variant, which gives the same bits.
#pragma once

#include <cstdint>

#include "interface/vector_support.h"
#include "roduvivir32.h"

namespace roduvivir {

template <class W>
uint32_t arb_kernel_reference(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                              uint32_t *frames, uint32_t in_channels, uint32_t out_channels);

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
template <class W>
uint32_t arb_kernel_vector(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                           uint32_t *frames, uint32_t in_channels, uint32_t out_channels);
#endif

}  // namespace roduvivir
