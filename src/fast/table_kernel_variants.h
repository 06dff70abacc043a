// The table kernel's variants: the scalar reference and, where the target
// has one, the vector variant, which gives the same bits.
#pragma once

#include <cstdint>

#include "roduvivir32.h"

namespace roduvivir {

template <class W>
uint32_t table_kernel_reference(Zelvor_Instance *inst, typename W::Sample *out,
                                uint32_t out_frames, uint32_t *frames, uint32_t in_channels,
                                uint32_t out_channels);

// The variant the exported kernels run.
template <class W>
uint32_t table_kernel_best(Zelvor_Instance *inst, typename W::Sample *out, uint32_t out_frames,
                           uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    return table_kernel_reference<W>(inst, out, out_frames, frames, in_channels, out_channels);
}

}  // namespace roduvivir
