// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Where a conversion's input comes from, as the host layer reads it:
// interleaved frames of one sample kind at one rate, front to back. Files,
// pipes, test signals and arrays are the front ends' own sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sample_kind.h"

namespace host {

class AudioSource {
  public:
    virtual ~AudioSource() = default;
    virtual uint32_t rate() const = 0;
    virtual uint32_t channels() const = 0;
    virtual SampleKind kind() const = 0;
    // Frames in the whole input, where known.
    virtual std::optional<uint64_t> frames() const = 0;
    // Whether the input arrives while it is read (a pipe, a device, standard
    // input). Such input is read no further ahead than the library takes
    // it, and its output is handed on as it comes, so that the output keeps
    // up with the input; other input is read and written in large blocks.
    virtual bool streams() const { return false; }
    // Reads up to max_frames interleaved frames into dst. Each sample is an
    // integer of the input's width: a 16-bit value for int16 input, a 24-bit
    // value for int24, a full 32-bit value for int32 and for floating input
    // (scaled by 2^31, rounded and clamped). Returns the frames read, 0 at the
    // end; throws on a read error.
    virtual size_t read(int32_t *dst, size_t max_frames) = 0;
    // The same for int16 input, as 16-bit samples: the library's own input
    // layout. A source that holds 16-bit samples gives them as they are; by
    // default they come through read() and are narrowed.
    virtual size_t read_16bit(int16_t *dst, size_t max_frames);

  private:
    std::vector<int32_t> wide_; // read_16bit's default
};

} // namespace host
