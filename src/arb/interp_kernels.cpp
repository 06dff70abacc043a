// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Exported interpolation kernels and the two-sample interpolators.
#include "arb/interp_kernel.h"
#include "kernel/sample_width.h"

// Both exported kernels run the same template and differ only in sample type and arithmetic. The
// return value counts output frames written, and *frames is overwritten with the history frames
// passed.
extern "C" uint32_t interpZelvor(Zelvor_Instance *inst, int16_t *out, uint32_t out_frames,
                                 uint32_t *frames, uint32_t in_channels, uint32_t out_channels) {
    return roduvivir::interp_kernel<roduvivir::Width16>(inst, out, out_frames, frames, in_channels,
                                                        out_channels);
}

extern "C" uint32_t interpZelvor_32bit(Zelvor_Instance *inst, int32_t *out, uint32_t out_frames,
                                       uint32_t *frames, uint32_t in_channels,
                                       uint32_t out_channels) {
    return roduvivir::interp_kernel<roduvivir::Width32>(inst, out, out_frames, frames, in_channels,
                                                        out_channels);
}

uint32_t roduvivir::interp_copying16(Zelvor_Instance *inst, int16_t *out, uint32_t out_frames,
                                     uint32_t *frames, uint32_t in_channels,
                                     uint32_t out_channels) {
    // Tested before either kernel runs, because the condition describes the record as the call
    // finds it.
    if (interp_copies_frames(inst)) {
        return interp_copy_kernel<Width16>(inst, out, out_frames, frames, in_channels, out_channels);
    }
    return interp_kernel<Width16>(inst, out, out_frames, frames, in_channels, out_channels);
}

// Defined for any 32-bit a and b: difference and product wrap in 32 bits.
extern "C" int32_t Interp(int32_t a, int32_t b, uint32_t frac) {
    // Subtracted as unsigned because b - a can leave the int32_t range, where signed overflow
    // would be undefined.
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a));
    // For 16-bit inputs and frac below 1 << 25 nothing wraps: the product is at most 65535 *
    // 32767, under 2^31.
    const int32_t p = roduvivir::mul_wrap32(d, static_cast<int32_t>(frac >> 10));
    // With a = 100, b = 200 and frac = 1 << 24, p is 100 * 16384 and the result 150. The shift
    // rounds down, so a = 0, b = -1 gives -1 there.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(p >> 15));
}

// Shares the 32-bit kernel's interpolation step, so equal inputs give equal samples.
extern "C" int32_t Interp32(int32_t a, int32_t b, uint32_t frac) {
    return roduvivir::Width32::interp(a, b, static_cast<int32_t>(frac >> 10));
}
