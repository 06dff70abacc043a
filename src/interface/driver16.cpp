// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The 16-bit block driver (pcm_format 0): the shared stage loop with plain
// 16-bit staging and no limit on staging besides the history's capacity.
#include "interface/staging.h"
#include "interface/stream_driver.h"

namespace roduvivir {
namespace {

struct Driver16 {
    using Sample = int16_t;

    static uint32_t in_frame_bytes(const Zelvor_Instance *inst) {
        return input_sample_bytes(0) * inst->in_channels;
    }
    static uint32_t out_frame_bytes(const Zelvor_Instance *inst) {
        return output_sample_bytes(0) * inst->out_channels;
    }

    static void stage(const Zelvor_Instance *inst, const void *in, uint32_t first, int16_t *dst,
                      uint32_t frames) {
        const int16_t *x = static_cast<const int16_t *>(in) + uint64_t{first} * inst->in_channels;
        stage_frames<0>(x, dst, frames, inst->in_channels, inst->out_channels);
    }

    // The interpolator serves equal rates as well as every glide.
    static KernelChoice<int16_t> choose(const Zelvor_Instance *inst) {
        if (inst->gliding == 1 || inst->same_rate == 1) return {interpZelvor, true};
        if (inst->arb_active == 1) return {ZELVOR32_arbZelvor, false};
        return {ZELVOR32_fastZelvor, false};
    }

    // Stages all the input the history can take.
    static int64_t staging_limit(const Zelvor_Instance *, uint32_t, uint32_t, uint32_t, uint32_t) {
        return kNoLimit;
    }
    static bool ends_when_starved(uint32_t, uint32_t, uint32_t) { return false; }
};

}  // namespace
}  // namespace roduvivir

extern "C" uint32_t ZELVOR32_fastZuvConvert(Zelvor_Instance *inst, const int16_t *in,
                                            uint32_t *in_bytes, int16_t *out,
                                            uint32_t *out_bytes) {
    return roduvivir::drive_stream<roduvivir::Driver16>(inst, in, in_bytes, out, out_bytes);
}
