// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "audio_sink.h"

#include "sample_kind.h"

namespace host {

void AudioSink::write_16bit(const int16_t *samples, size_t frames) {
    wide_.resize(frames * channels());
    for (size_t i = 0; i < wide_.size(); ++i)
        wide_[i] = full_scale(samples[i]);
    write(wide_.data(), frames);
}

} // namespace host
