// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "audio_source.h"

namespace host {

size_t AudioSource::read_16bit(int16_t *dst, size_t max_frames) {
    wide_.resize(max_frames * channels());
    const size_t frames = read(wide_.data(), max_frames);
    for (size_t i = 0; i < frames * channels(); ++i)
        dst[i] = static_cast<int16_t>(wide_[i]);
    return frames;
}

} // namespace host
