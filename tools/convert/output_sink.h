// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Where the converted audio goes: an audio file (written under a temporary
// name and renamed into place when complete) or a stream (a device, a pipe,
// a socket or standard output).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/audio_sink.h"
#include "metadata.h"
#include "output_target.h"
#include "stored_sample.h"
#include "width_reducer.h"

namespace convert {

// Takes the host layer's samples and stores them as the sink's samples:
// integers at its width, floats scaled by 2^-31.
class OutputSink : public host::AudioSink {
  public:
    // Finishes the output; a sink destroyed without commit leaves nothing.
    virtual void commit() = 0;
    virtual std::string description() const = 0;
};

struct FileSinkSettings {
    OutputTarget target;
    int major_format = 0; // libsndfile major format
    uint32_t rate = 0;
    uint32_t channels = 0;
    StoredSample sample;
    // The most frames the output can have, where the input's length is known.
    std::optional<uint64_t> frames_bound;
    // The frames the output will have, when known before it is written: a
    // stream's WAV header then carries its real sizes.
    std::optional<uint64_t> frames;
    // The input's channel map and tags, kept where the type holds them.
    Metadata metadata;
};

// Throws a failure when the type cannot hold the samples, rate or channels,
// when no file can be created beside the target, or when the target is a
// stream and the type cannot be written without seeking. A file whose type
// cannot describe as much audio as frames_bound is refused; where the bound
// is not known, a write that would pass the type's limit fails and the file
// is not kept. WAV is written as RF64 where it may pass 4 GiB (libsndfile
// writes plain WAV after all when it does not).
std::unique_ptr<OutputSink> open_file_sink(const FileSinkSettings &settings, WidthReducer reducer);

// Whether the libsndfile major format can store these samples.
bool type_holds(int major_format, StoredSample sample, uint32_t channels, uint32_t rate);

} // namespace convert
