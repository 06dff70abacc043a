// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The element's samples as the library takes and gives them. Float input
// (F32, F64) becomes full-scale 32-bit as the command-line converter reads
// float files; the library's 32-bit output is stored at the element's output
// format as the converter stores it: rounded half up and clamped to 16 or 24
// bits (S24_32 holds the 24-bit value in the low bits), or scaled to [-1, 1).
#pragma once

#include <gst/audio/audio.h>

#include <cstddef>
#include <cstdint>

namespace roduvivir_gst {

// Whether input of format needs converting before the library takes it.
bool converts_input(GstAudioFormat format);
// Whether the library's output for pcm_format needs converting to format.
bool converts_output(uint32_t pcm_format, GstAudioFormat format);

// samples samples of format (F32 or F64), frames of channels, into
// full-scale 32-bit ones. Throws std::invalid_argument naming the frame and
// channel of the first NaN.
void to_library(GstAudioFormat format, const void *in, size_t samples, uint32_t channels,
                int32_t *out);
// samples full-scale 32-bit samples of the library into format.
void from_library(GstAudioFormat format, const int32_t *in, size_t samples, void *out);

} // namespace roduvivir_gst
