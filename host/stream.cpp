// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "stream.h"

namespace host {

// The session keeps the library's output as it comes: the module hands out
// the leading frames too and documents them as the latency.
Stream::Stream(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format)
    : session_(ConverterSetup::keeping_channels(in_rate, out_rate, channels, pcm_format),
               true) {}

void Stream::process_raw(const void *in, size_t frames) {
    raw_.resize(session_.output_room(frames) * out_frame_bytes());
    raw_.resize(session_.process(in, frames, raw_.data()) * out_frame_bytes());
}

void Stream::flush_raw() {
    raw_.resize(session_.drain_room() * out_frame_bytes());
    raw_.resize(session_.drain(raw_.data()) * out_frame_bytes());
}

} // namespace host
