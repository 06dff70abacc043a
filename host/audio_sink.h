// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Where a conversion's output goes, as the host layer hands it on:
// interleaved frames, in order. Files, streams and arrays are the front
// ends' own sinks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class AudioSink {
  public:
    virtual ~AudioSink() = default;
    virtual uint32_t channels() const = 0;
    // Takes interleaved full-scale 32-bit samples (the library's 16-bit
    // output shifted up by 16). Throws on a write error.
    virtual void write(const int32_t *samples, size_t frames) = 0;
    // The library's 16-bit output (pcm_format 0) as it is. A sink that
    // stores 16-bit samples takes them so; by default they are widened to
    // full scale and go through write().
    virtual void write_16bit(const int16_t *samples, size_t frames);

  private:
    std::vector<int32_t> wide_; // write_16bit's default
};

} // namespace host
