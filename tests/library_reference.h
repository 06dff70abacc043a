// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Expected output for the streaming front ends' tests, computed by calling
// the library's C interface directly: one instance (or the multichannel
// wrapper) fed each segment of the input in one call, then silence.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "roduvivir32.h"

namespace reference {

using Bytes = std::vector<unsigned char>;

inline size_t input_sample_bytes(uint32_t format) {
    return format <= ZELVOR_PCM_S16_TO_S32 ? 2 : 4;
}
inline size_t output_sample_bytes(uint32_t format) {
    return format == ZELVOR_PCM_S16 ? 2 : 4;
}

// Random frames in the format's input layout: 16-bit samples, 24-bit values
// sign-extended into 32-bit words, or 32-bit samples.
inline Bytes random_input(uint32_t format, uint32_t channels, size_t frames, uint32_t seed) {
    std::mt19937 rng(seed);
    const size_t count = frames * channels;
    Bytes bytes(count * input_sample_bytes(format));
    for (size_t i = 0; i < count; ++i) {
        const auto word = static_cast<int32_t>(rng());
        if (format <= ZELVOR_PCM_S16_TO_S32) {
            const auto v = static_cast<int16_t>(word >> 16);
            std::memcpy(bytes.data() + 2 * i, &v, 2);
        } else {
            const int32_t v = format == ZELVOR_PCM_S24_IN_32 ? word >> 8 : word;
            std::memcpy(bytes.data() + 4 * i, &v, 4);
        }
    }
    return bytes;
}

// The aligned length of frames input frames: round(frames x the library's
// ratio), halves up. The ratio is out / in exactly at equal rates and on
// pairs the filter tables serve; elsewhere the arbitrary-ratio path steps by
// in / out rounded half up to 1/32768 of a frame, which runs up to
// 15.26 x out / in ppm off the nominal ratio.
inline uint64_t aligned_frames(uint64_t frames, uint32_t in_rate, uint32_t out_rate) {
    uint64_t input = in_rate, output = out_rate;
    if (in_rate != out_rate && CheckTableRelation(in_rate, out_rate) == 0) {
        input = (uint64_t{in_rate} * 65536 + out_rate) / (2 * uint64_t{out_rate});
        output = 32768;
    }
    return (2 * frames * output + input) / (2 * input);
}

// A stretch of input at one input rate, in one call or in calls of the
// given frame counts (the end of a glide falls where a call ends, so the
// output around it depends on them).
struct Segment {
    uint32_t in_rate;
    const Bytes *frames;
    std::vector<size_t> calls = {};
};

// The library's own output, leading zero frames and delay included, for the
// segments in turn (the rate set with Zelvor_SetSamplingRate before each one
// after the first) followed by silence frames of silence, with ample output
// room for every call.
inline Bytes library_output(uint32_t out_rate, uint32_t channels, uint32_t format,
                            const std::vector<Segment> &segments, size_t silence) {
    Zelvor_Param param{segments.at(0).in_rate, channels, out_rate, channels, format};
    const bool multi = channels > 2;
    uint32_t size = 0, scratch_size = 0;
    if (multi)
        Zelvor_MultiChannel_GetBufferSize(&size, &scratch_size, &param);
    else
        Zelvor_GetBufferSize(&size, &scratch_size, &param);
    std::vector<uint64_t> work(size / 8 + 1), scratch(scratch_size / 8 + 1);
    void *handle = nullptr;
    EXPECT_EQ(multi ? Zelvor_MultiChannel_Open(&handle, work.data(), &param)
                    : Zelvor_Open(&handle, work.data(), &param),
              0);
    auto instances = [&]() {
        std::vector<void *> all;
        if (!multi)
            all.push_back(handle);
        else
            for (uint32_t i = 0; i < (channels + 1) / 2; ++i)
                all.push_back(static_cast<Zelvor_MultiInstance *>(handle)->handles[i]);
        return all;
    };
    const size_t in_frame = input_sample_bytes(format) * channels;
    Bytes out;
    auto run = [&](const unsigned char *in, size_t size) {
        Bytes block(size / in_frame * output_sample_bytes(format) * channels * 64 + 65536);
        auto in_bytes = static_cast<uint32_t>(size);
        auto out_bytes = static_cast<uint32_t>(block.size());
        if (multi)
            Zelvor_MultiChannel_Process(handle, scratch.data(), in, &in_bytes, block.data(),
                                        &out_bytes);
        else
            Zelvor_Process(handle, nullptr, in, &in_bytes, block.data(), &out_bytes);
        EXPECT_EQ(in_bytes, 0u) << "the reference left input unconsumed";
        out.insert(out.end(), block.begin(), block.begin() + out_bytes);
    };
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            for (void *instance : instances())
                EXPECT_EQ(Zelvor_SetSamplingRate(instance, segments[i].in_rate), 0);
        }
        const Bytes &frames = *segments[i].frames;
        if (segments[i].calls.empty()) {
            run(frames.data(), frames.size());
            continue;
        }
        size_t at = 0;
        for (const size_t count : segments[i].calls) {
            run(frames.data() + at, count * in_frame);
            at += count * in_frame;
        }
    }
    const Bytes zeros(silence * in_frame, 0);
    run(zeros.data(), zeros.size());
    return out;
}

} // namespace reference
