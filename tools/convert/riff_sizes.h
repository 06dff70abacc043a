// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The sizes in a WAV header that is sent before its data is written.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>

namespace convert {

// Sets the RIFF and data chunk sizes (and a fact chunk's frame count) in
// header, the start of a WAV file of info's format: those of `frames` frames
// when the count is known and the sizes fit their 32-bit fields, else
// 0xFFFFFFFF, which readers take for "up to the end of the stream".
void set_riff_sizes(std::string &header, std::optional<uint64_t> frames, const SF_INFO &info);

} // namespace convert
