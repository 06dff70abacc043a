// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The single-instance entry points: size, open, retune, reset, process.
#include <cstring>

#include "interface/instance_layout.h"
#include "roduvivir32.h"

using namespace roduvivir;

namespace {

// Q25 ratio in/out rounded half up; 0 for a zero output rate.
uint32_t q25_ratio(uint32_t in_rate, uint32_t out_rate) {
    if (out_rate == 0) return 0;
    // Adding out_rate before dividing by twice out_rate rounds half up: 1 to 3 gives (67108864 +
    // 3) / 6 = 11184811, for an exact 11184810.67. Equal rates give 33554432, which is 1.0.
    const uint64_t num = (uint64_t{in_rate} << 26) + out_rate;
    return static_cast<uint32_t>(num / (2ull * out_rate));
}

// The record is built in the caller's own memory, so a misaligned buffer has to be refused before
// any field is written.
bool aligned_for_record(const void *p) {
    return reinterpret_cast<uintptr_t>(p) % alignof(Zelvor_Instance) == 0;
}

// Equal and table-served pairs run the table path (or its equal-rate form).
void init_path(Zelvor_Instance *inst) {
    const uint32_t in = inst->in_rate;
    const uint32_t out = inst->out_rate;
    if (in == out) {
        ZELVOR32_fastZuvInit(inst, in, in, inst->in_channels, inst->out_channels);
    } else if (CheckTableRelation(in, out)) {
        ZELVOR32_fastZuvInit(inst, in, out, inst->in_channels, inst->out_channels);
    } else {
        ZELVOR32_arbZuvInit(inst, in, out, inst->in_channels, inst->out_channels);
    }
}

// In format 1 the two frame sizes differ even for equal channel counts: stereo takes 4 bytes in
// and 8 bytes out.
uint32_t input_frame_bytes(const Zelvor_Instance *inst) {
    return input_sample_bytes(inst->pcm_format) * inst->in_channels;
}
uint32_t output_frame_bytes(const Zelvor_Instance *inst) {
    return output_sample_bytes(inst->pcm_format) * inst->out_channels;
}

// The result is signed, so one call consumes at most this many bytes: the
// largest whole number of frames below 2^31 bytes.
constexpr uint32_t kMaxConsumed = INT32_MAX;
uint32_t consumable_bytes(uint32_t frame_bytes) {
    return kMaxConsumed - kMaxConsumed % frame_bytes;
}

}  // namespace

extern "C" int32_t Zelvor_GetBufferSize(uint32_t *buffer_size, uint32_t *scratch_size,
                                        const Zelvor_Param *param) {
    // Success here does not mean that Zelvor_Open will accept the same parameters; channel counts,
    // rates and format are checked there.
    if (!buffer_size || !scratch_size || !param) return -1;
    *buffer_size = instance_buffer_bytes(
        param->pcm_format, history_is_stereo(param->in_channel, param->out_channel));
    *scratch_size = 0;
    return 0;
}

extern "C" int32_t Zelvor_Open(void **handle, void *buffer, const Zelvor_Param *param) {
    if (!handle || !buffer || !param || !aligned_for_record(buffer)) return -1;
    // Copied before the buffer is cleared, so the values survive even if param lies inside buffer.
    const Zelvor_Param p = *param;
    const bool channels_ok = (p.in_channel == 1 || p.in_channel == 2) &&
                             (p.out_channel == 1 || p.out_channel == 2);
    // The 64-bit products cannot wrap. Two zero rates pass, but a single zero rate fails one of
    // the comparisons.
    const bool rates_ok = uint64_t{p.in_sampling_rate} <= 50ull * p.out_sampling_rate &&
                          uint64_t{p.out_sampling_rate} <= 50ull * p.in_sampling_rate;
    if (!channels_ok || !rates_ok || p.pcm_format > 3) return -1;

    // Every field gets a defined value, so no kernel ever reads a stale one.
    Zelvor_Instance *inst = static_cast<Zelvor_Instance *>(buffer);
    // Clears the record only, not the history and table space behind it.
    std::memset(inst, 0, sizeof *inst);
    inst->in_rate = p.in_sampling_rate;
    inst->out_rate = p.out_sampling_rate;
    inst->in_channels = p.in_channel;
    inst->out_channels = p.out_channel;
    inst->pcm_format = p.pcm_format;
    inst->first_block = 1;
    inst->cur_ratio = q25_ratio(p.in_sampling_rate, p.out_sampling_rate);
    if (p.in_sampling_rate == p.out_sampling_rate) {
        inst->same_rate = 1;
        inst->target_ratio = inst->cur_ratio;
    }
    // Must come after the fields above, since the path is chosen from the rates in the record.
    init_path(inst);
    *handle = buffer;
    return 0;
}

extern "C" int32_t Zelvor_SetSamplingRate(void *handle, uint32_t in_rate) {
    if (!handle) return -1;
    Zelvor_Instance *inst = static_cast<Zelvor_Instance *>(handle);
    const uint32_t out = inst->out_rate;
    if (in_rate / 50 > out || out / 50 > in_rate) return -2;
    // With an output rate of 0 only 0 itself has a defined ratio. Elsewhere an
    // input rate of 0 passes the division test below 50 Hz out, but its ratio
    // 0 never advances the input: every call would fill the output room.
    if ((out == 0) != (in_rate == 0)) return -2;
    if (in_rate == inst->in_rate) return 0;

    const uint32_t target = q25_ratio(in_rate, out);
    const uint32_t frames = static_cast<uint32_t>(uint64_t{out} * 20 / 1000);
    int32_t step = 0;
    if (frames != 0) {
        const int64_t diff = int64_t{target} - int64_t{inst->cur_ratio};
        step = static_cast<int32_t>((int64_t{frames} + 2 * diff) / (2 * int64_t{frames}));
    }
    inst->gliding = 1;
    inst->in_rate = in_rate;
    inst->target_ratio = target;
    inst->glide_left = frames;
    inst->ratio_step = step;
    if (in_rate == out) {
        inst->same_rate = 1;
        ZELVOR32_fastZuvReInit(inst, in_rate, in_rate);
    } else {
        inst->same_rate = 0;
        if (CheckTableRelation(in_rate, out)) {
            ZELVOR32_fastZuvReInit(inst, in_rate, out);
        } else {
            ZELVOR32_arbZuvReInit(inst, in_rate);
        }
    }
    return 0;
}

extern "C" int32_t Zelvor_Reset(void *handle) {
    if (!handle) return -1;
    Zelvor_Instance *inst = static_cast<Zelvor_Instance *>(handle);
    inst->first_block = 1;
    // The path follows the latest input rate, which Zelvor_SetSamplingRate may have changed since
    // opening.
    if (CheckTableRelation(inst->in_rate, inst->out_rate)) {
        ZELVOR32_fastZuvReset(inst);
    } else {
        ZELVOR32_arbZuvReset(inst);
    }
    return 0;
}

extern "C" int32_t Zelvor_Process(void *handle, void *scratch, const void *in, uint32_t *in_bytes,
                                  void *out, uint32_t *out_bytes) {
    (void)scratch;
    if (!handle || !in || !in_bytes || !out || !out_bytes) return -1;
    Zelvor_Instance *inst = static_cast<Zelvor_Instance *>(handle);
    const uint32_t in_frame = input_frame_bytes(inst);
    const uint32_t out_frame = output_frame_bytes(inst);
    // A trailing partial frame, and whatever lies beyond the most one call
    // may consume, is held back and reported as not consumed.
    uint32_t held_back = *in_bytes % in_frame;
    *in_bytes -= held_back;
    if (*in_bytes > consumable_bytes(in_frame)) {
        held_back += *in_bytes - consumable_bytes(in_frame);
        *in_bytes = consumable_bytes(in_frame);
    }
    *out_bytes -= *out_bytes % out_frame;
    const uint32_t consumed =
        inst->pcm_format == 0
            ? ZELVOR32_fastZuvConvert(inst, static_cast<const int16_t *>(in), in_bytes,
                                      static_cast<int16_t *>(out), out_bytes)
            : ZELVOR32_fastZuvConvert_32bit(inst, in, in_bytes, static_cast<int32_t *>(out),
                                            out_bytes);
    *in_bytes += held_back;
    return static_cast<int32_t>(consumed);
}
