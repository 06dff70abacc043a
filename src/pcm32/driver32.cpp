// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The 32-bit block driver (pcm_format 1 to 3): the shared stage loop with
// format-converting staging, the bypass copy for equal rates, and staging
// limited to what the remaining output room needs.
#include "interface/staging.h"
#include "interface/stream_driver.h"

namespace roduvivir {
namespace {

struct Driver32 {
    using Sample = int32_t;

    static uint32_t in_frame_bytes(const Zelvor_Instance *inst) {
        return input_sample_bytes(inst->pcm_format) * inst->in_channels;
    }
    static uint32_t out_frame_bytes(const Zelvor_Instance *inst) {
        return output_sample_bytes(inst->pcm_format) * inst->out_channels;
    }

    // Full-scale 32-bit history: 16-bit input is scaled by 2^16, 24-bit words
    // by 2^8 (their top byte drops out), 32-bit input is taken as it is.
    static void stage(const Zelvor_Instance *inst, const void *in, uint32_t first, int32_t *dst,
                      uint32_t frames) {
        const uint64_t at = uint64_t{first} * inst->in_channels;
        const uint32_t ich = inst->in_channels;
        const uint32_t och = inst->out_channels;
        switch (inst->pcm_format) {
            case 1:
                stage_frames<16>(static_cast<const int16_t *>(in) + at, dst, frames, ich, och);
                break;
            case 2:
                stage_frames<8>(static_cast<const int32_t *>(in) + at, dst, frames, ich, och);
                break;
            default:
                stage_frames<0>(static_cast<const int32_t *>(in) + at, dst, frames, ich, och);
                break;
        }
    }

    // Equal rates copy, even while a glide is flagged.
    static KernelChoice<int32_t> choose(const Zelvor_Instance *inst) {
        if (inst->same_rate == 1) return {CopyZelvor_32bit, false};
        if (inst->gliding == 1) return {interpZelvor_32bit, true};
        if (inst->arb_active == 1) return {ZELVOR32_arbZelvor_32bit, false};
        return {fastZelvor_32BIT, false};
    }

    // Tops the history up to hist_need + hist_base + the input the remaining
    // output needs.
    static int64_t staging_limit(const Zelvor_Instance *inst, uint32_t room, uint32_t fill,
                                 uint32_t base, uint32_t need) {
        uint64_t est = inst->out_rate == 0
                           ? room
                           : uint64_t{room} * inst->in_rate / inst->out_rate;
        if (est == 0) est = 1;
        const int64_t want = static_cast<int64_t>(uint64_t{need} + base + est) - fill;
        return want < 0 ? kNoLimit : want;
    }

    // Nothing to stage and too little held for a window: the call ends.
    static bool ends_when_starved(uint32_t fill, uint32_t base, uint32_t need) {
        return fill < uint64_t{need} + base;
    }
};

}  // namespace
}  // namespace roduvivir

extern "C" uint32_t ZELVOR32_fastZuvConvert_32bit(Zelvor_Instance *inst, const void *in,
                                                  uint32_t *in_bytes, int32_t *out,
                                                  uint32_t *out_bytes) {
    return roduvivir::drive_stream<roduvivir::Driver32>(inst, in, in_bytes, out, out_bytes);
}
