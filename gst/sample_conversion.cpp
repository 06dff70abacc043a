// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "sample_conversion.h"

#include <cmath>
#include <cstring>

#include "host/sample_kind.h"
#include "host/sample_types.h"
#include "roduvivir32.h"

namespace roduvivir_gst {

namespace {

// Reads one T per sample; samples counts values across all channels, not frames. channels serves
// only to locate a NaN: in stereo, sample 601 is reported as frame 300, channel 1. Samples before
// the NaN are already written to out by then.
template <typename T>
void convert_in(const void *in, size_t samples, uint32_t channels, int32_t *out) {
    const auto *bytes = static_cast<const unsigned char *>(in);
    for (size_t i = 0; i < samples; ++i) {
        T x;
        // Copied bytewise because in is untyped and may not be aligned for T.
        std::memcpy(&x, bytes + i * sizeof x, sizeof x);
        // NaN has no sample value: refused as every front end refuses it.
        if (std::isnan(x))
            host::refuse_nan("the buffer", i / channels, static_cast<uint32_t>(i % channels));
        out[i] = host::scale_to_int32(static_cast<double>(x));
    }
}

// T sets the stored width, so out must hold samples * sizeof(T) bytes; store maps one full-scale
// value to T.
template <typename T, typename Store>
void convert_out(const int32_t *in, size_t samples, void *out, Store store) {
    auto *bytes = static_cast<unsigned char *>(out);
    for (size_t i = 0; i < samples; ++i) {
        const T x = store(in[i]);
        std::memcpy(bytes + i * sizeof x, &x, sizeof x);
    }
}

} // namespace

bool converts_input(GstAudioFormat format) {
    return format == GST_AUDIO_FORMAT_F32 || format == GST_AUDIO_FORMAT_F64;
}

// Only ZELVOR_PCM_S16 counts as 16-bit output; any other pcm_format is taken as 32-bit, so S24_32
// then needs converting.
bool converts_output(uint32_t pcm_format, GstAudioFormat format) {
    return format != (pcm_format == ZELVOR_PCM_S16 ? GST_AUDIO_FORMAT_S16 : GST_AUDIO_FORMAT_S32);
}

void to_library(GstAudioFormat format, const void *in, size_t samples, uint32_t channels,
                int32_t *out) {
    // Anything but F32 is read as 8-byte doubles, so integer formats must not come here.
    if (format == GST_AUDIO_FORMAT_F32)
        convert_in<float>(in, samples, channels, out);
    else
        convert_in<double>(in, samples, channels, out);
}

void from_library(GstAudioFormat format, const int32_t *in, size_t samples, void *out) {
    switch (format) {
    case GST_AUDIO_FORMAT_S16:
        // Clamping keeps the cast in range: 2147483647 would round to 32768 and is stored as
        // 32767.
        convert_out<int16_t>(in, samples, out, [](int32_t s) {
            return static_cast<int16_t>(host::round_to_bits(s, 16));
        });
        break;
    case GST_AUDIO_FORMAT_S24_32:
        convert_out<int32_t>(in, samples, out, [](int32_t s) { return host::round_to_bits(s, 24); });
        break;
    case GST_AUDIO_FORMAT_F32:
        // Through double, as the converter writes float files.
        convert_out<float>(in, samples, out,
                           [](int32_t s) { return static_cast<float>(host::scale_to_unit(s)); });
        break;
    // Any format not listed, S32 included, is written as 8-byte doubles.
    default:
        convert_out<double>(in, samples, out, [](int32_t s) { return host::scale_to_unit(s); });
        break;
    }
}

} // namespace roduvivir_gst
