// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Multichannel wrapper: an interleaved stream of 1 to 8 channels runs through
// one stereo instance per channel pair and a mono instance for an odd last
// channel. Each pass gathers one instance's channels into the first half of the
// caller's scratch buffer, converts them into the second half and scatters the
// result back into the interleaved output.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "interface/instance_layout.h"
#include "interface/strided_copy.h"
#include "roduvivir32.h"

namespace {

// Four handle slots of up to two channels each.
constexpr uint32_t kMaxChannels = 8;
constexpr uint32_t kMaxFormat = 3;

// Slots follow one another at the sizes Zelvor_GetBufferSize reports, which
// are multiples of 4 but not always of the record's alignment; each instance
// opens at its slot start rounded up, and no instance uses the last 4 bytes of
// its reported size.
constexpr std::size_t kInstanceAlign = alignof(Zelvor_Instance);
static_assert(alignof(Zelvor_MultiInstance) <= kInstanceAlign);
static_assert(sizeof(Zelvor_MultiInstance) % 4 == 0 && kInstanceAlign <= 8);

struct SampleSizes {
    uint32_t in;    // input sample, bytes
    uint32_t out;   // output sample, bytes
    uint32_t half;  // scratch half: the most bytes a pass hands one instance either way
};

// A scratch half holds 2048 input samples (1024 frames of a pair).
constexpr SampleSizes sample_sizes(uint32_t pcm_format) {
    return {roduvivir::input_sample_bytes(pcm_format), roduvivir::output_sample_bytes(pcm_format),
            2048 * roduvivir::input_sample_bytes(pcm_format)};
}

// The output half starts at the middle of the reported scratch size.
constexpr uint32_t wrapper_scratch_size(uint32_t pcm_format) {
    return pcm_format == 0 ? 8208u : pcm_format <= kMaxFormat ? 16416u : 0u;
}

// Channels served by the instance whose first channel is `first`.
uint32_t instance_channels(uint32_t m, uint32_t first) { return std::min(2u, m - first); }

Zelvor_Param instance_param(const Zelvor_Param &stream, uint32_t channels) {
    Zelvor_Param p = stream;
    p.in_channel = channels;
    p.out_channel = channels;
    return p;
}

uint32_t instance_size(const Zelvor_Param &p) {
    uint32_t size = 0, scratch = 0;
    Zelvor_GetBufferSize(&size, &scratch, &p);
    return size;
}

bool within_50_times(uint32_t a, uint32_t b) {
    return uint64_t{a} <= 50 * uint64_t{b} && uint64_t{b} <= 50 * uint64_t{a};
}

std::size_t misalignment(const void *p) {
    return reinterpret_cast<std::uintptr_t>(p) % kInstanceAlign;
}

unsigned char *align_for_instance(unsigned char *p) {
    const std::size_t skew = misalignment(p);
    return skew == 0 ? p : p + (kInstanceAlign - skew);
}

// One instance's share of a pass: its `channels` channels start at `first_in`
// and `first_out` in the interleaved blocks. Returns the bytes it consumed and
// adds the bytes it wrote to *written.
uint32_t convert_channels(void *handle, unsigned char *scratch, const SampleSizes &sz,
                          uint32_t out_half_offset, uint32_t channels,
                          const unsigned char *first_in, uint32_t in_stride, uint32_t in_frames,
                          unsigned char *first_out, uint32_t out_stride, uint32_t out_frames,
                          uint32_t *written) {
    unsigned char *packed_in = scratch;
    unsigned char *packed_out = scratch + out_half_offset;
    roduvivir::gather_channels(packed_in, first_in, in_stride, in_frames, sz.in, channels);
    uint32_t in_bytes = in_frames * channels * sz.in;
    uint32_t out_bytes = out_frames * channels * sz.out;
    const int32_t used =
        Zelvor_Process(handle, nullptr, packed_in, &in_bytes, packed_out, &out_bytes);
    if (used < 0) return 0;  // refused: nothing was written
    roduvivir::scatter_channels(first_out, out_stride, packed_out, out_bytes / (channels * sz.out),
                                sz.out, channels);
    *written += out_bytes;
    return static_cast<uint32_t>(used);
}

}  // namespace

extern "C" int32_t Zelvor_MultiChannel_GetBufferSize(uint32_t *buffer_size, uint32_t *scratch_size,
                                                     const Zelvor_Param *param) {
    if (!buffer_size || !scratch_size || !param) return -1;
    const uint32_t m = param->in_channel;
    uint32_t size = sizeof(Zelvor_MultiInstance);
    if (m >= 2) size += (m / 2) * instance_size(instance_param(*param, 2));
    if (m % 2 == 1) size += instance_size(instance_param(*param, 1));
    *buffer_size = size;
    // The instances are driven without scratch of their own.
    *scratch_size = wrapper_scratch_size(param->pcm_format);
    return 0;
}

extern "C" int32_t Zelvor_MultiChannel_Open(void **handle, void *buffer,
                                            const Zelvor_Param *param) {
    if (!handle || !buffer || !param || misalignment(buffer) != 0) return -1;
    const Zelvor_Param p = *param;
    const uint32_t m = p.in_channel;
    // Everything an instance's open could refuse is refused here, before the
    // first write, so a refusal leaves the buffer as it was.
    if (m == 0 || m > kMaxChannels || p.out_channel == 0 || p.pcm_format > kMaxFormat ||
        !within_50_times(p.in_sampling_rate, p.out_sampling_rate))
        return -1;

    auto *mc = static_cast<Zelvor_MultiInstance *>(buffer);
    // The channel count is written last: until then Process refuses the record.
    // Zeroed whole, padding included, so the record's bytes depend only on
    // the calls made.
    std::memset(mc, 0, sizeof *mc);
    mc->pcm_format = p.pcm_format;
    unsigned char *slot = static_cast<unsigned char *>(buffer) + sizeof(Zelvor_MultiInstance);
    for (uint32_t first = 0; first < m; first += 2) {
        const Zelvor_Param q = instance_param(p, instance_channels(m, first));
        if (Zelvor_Open(&mc->handles[first / 2], align_for_instance(slot), &q) != 0) return -1;
        slot += instance_size(q);
    }
    mc->out_channels = m;
    mc->in_channels = m;
    *handle = mc;
    return 0;
}

extern "C" int32_t Zelvor_MultiChannel_Process(void *handle, void *scratch, const void *in,
                                               uint32_t *in_bytes, void *out, uint32_t *out_bytes) {
    if (!handle || !scratch || !in || !in_bytes || !out || !out_bytes) return -1;
    const auto *mc = static_cast<const Zelvor_MultiInstance *>(handle);
    const uint32_t m = mc->in_channels;
    if (m == 0 || m > kMaxChannels || mc->pcm_format > kMaxFormat) return -1;

    const SampleSizes sz = sample_sizes(mc->pcm_format);
    const uint32_t out_half_offset = wrapper_scratch_size(mc->pcm_format) / 2;
    const uint32_t in_stride = m * sz.in;
    const uint32_t out_stride = m * sz.out;
    // A trailing partial frame is never offered and is reported back as not
    // consumed, so a caller resuming from the count keeps its channels in place.
    // So is whatever lies beyond the most one call may consume (the result
    // is signed): the largest whole number of frames below 2^31 bytes.
    const uint32_t most = INT32_MAX - INT32_MAX % in_stride;
    const uint32_t whole = *in_bytes - *in_bytes % in_stride;
    const uint32_t held_back = *in_bytes - std::min(whole, most);
    uint32_t in_left = *in_bytes - held_back;
    uint32_t out_left = *out_bytes - *out_bytes % out_stride;
    const auto *src = static_cast<const unsigned char *>(in);
    auto *dst = static_cast<unsigned char *>(out);
    auto *work = static_cast<unsigned char *>(scratch);

    uint32_t consumed = 0, written = 0;
    while (in_left != 0 && out_left != 0) {
        // Every instance is offered the same frames and room, at most a
        // scratch half of a pair's share, so all of them advance in step.
        const uint32_t in_frames = std::min(in_left / m, sz.half / 2) / sz.in;
        const uint32_t out_frames = std::min(out_left / m, sz.half / 2) / sz.out;
        uint32_t pass_in = 0, pass_out = 0;
        for (uint32_t first = 0; first < m; first += 2) {
            pass_in += convert_channels(mc->handles[first / 2], work, sz, out_half_offset,
                                        instance_channels(m, first), src + consumed + first * sz.in,
                                        in_stride, in_frames, dst + written + first * sz.out,
                                        out_stride, out_frames, &pass_out);
        }
        // Pairs beyond the history's reach neither consume nor produce; another
        // pass would do the same.
        if (pass_in == 0 && pass_out == 0) break;
        consumed += pass_in;
        in_left -= pass_in;
        written += pass_out;
        out_left -= pass_out;
    }
    *in_bytes = in_left + held_back;
    *out_bytes = written;
    return static_cast<int32_t>(consumed);
}

// The instances cannot be reset or retuned together through the wrapper.
extern "C" int32_t Zelvor_MultiChannel_Reset(void *) { return -1; }

extern "C" int32_t Zelvor_MultiChannel_SetSamplingRate(void *, uint32_t) { return -1; }
