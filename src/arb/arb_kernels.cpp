// Exported arbitrary-ratio kernels and their named inner filters.
#include "arb/arb_kernel.h"
#include "arb/arb_filters.h"
#include "interface/sample_width.h"

namespace roduvivir {

int32_t arbFilterMono(const int16_t *h, const int16_t *dh, const int16_t *x, uint32_t f,
                      uint32_t scale) {
    return arb_filter<Width16, 1>(h, dh, x, f, scale);
}
int32_t arbFilterStereo(const int16_t *h, const int16_t *dh, const int16_t *x, uint32_t f,
                        uint32_t scale) {
    return arb_filter<Width16, 2>(h, dh, x, f, scale);
}
int64_t arbFilterMono_32bit(const int16_t *h, const int16_t *dh, const int32_t *x, uint32_t f,
                            uint32_t scale) {
    return arb_filter<Width32, 1>(h, dh, x, f, scale);
}
int64_t arbFilterStereo_32bit(const int16_t *h, const int16_t *dh, const int32_t *x, uint32_t f,
                              uint32_t scale) {
    return arb_filter<Width32, 2>(h, dh, x, f, scale);
}

}  // namespace roduvivir

extern "C" uint32_t ZELVOR32_arbZelvor(Zelvor_Instance *inst, int16_t *out, uint32_t out_frames,
                                       uint32_t *frames, uint32_t in_channels,
                                       uint32_t out_channels) {
    return roduvivir::arb_kernel<roduvivir::Width16>(inst, out, out_frames, frames, in_channels,
                                                     out_channels);
}

extern "C" uint32_t ZELVOR32_arbZelvor_32bit(Zelvor_Instance *inst, int32_t *out,
                                             uint32_t out_frames, uint32_t *frames,
                                             uint32_t in_channels, uint32_t out_channels) {
    return roduvivir::arb_kernel<roduvivir::Width32>(inst, out, out_frames, frames, in_channels,
                                                     out_channels);
}
