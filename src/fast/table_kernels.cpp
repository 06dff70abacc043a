// Exported table-path kernels: the one template at each sample width.
#include "fast/table_kernel.h"
#include "interface/sample_width.h"

using roduvivir::table_kernel;

extern "C" uint32_t ZELVOR32_fastZelvor(Zelvor_Instance *inst, int16_t *out, uint32_t out_frames,
                                        uint32_t *frames, uint32_t in_channels,
                                        uint32_t out_channels) {
    return table_kernel<roduvivir::Width16>(inst, out, out_frames, frames, in_channels,
                                            out_channels);
}

extern "C" uint32_t fastZelvor_32BIT(Zelvor_Instance *inst, int32_t *out, uint32_t out_frames,
                                     uint32_t *frames, uint32_t in_channels,
                                     uint32_t out_channels) {
    return table_kernel<roduvivir::Width32>(inst, out, out_frames, frames, in_channels,
                                            out_channels);
}
