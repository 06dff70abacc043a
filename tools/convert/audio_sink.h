// Where the converted audio goes: an audio file (written under a temporary
// name and renamed into place when complete) or raw PCM on a pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "width_reducer.h"

namespace convert {

class AudioSink {
  public:
    virtual ~AudioSink() = default;
    // Takes interleaved full-scale 32-bit samples and stores them at the
    // sink's width. Throws on a write error.
    virtual void write(const int32_t *samples, size_t frames) = 0;
    // Finishes the output; a sink destroyed without commit leaves nothing.
    virtual void commit() = 0;
    virtual std::string description() const = 0;
};

struct FileSinkSettings {
    std::string path;
    int major_format = 0; // libsndfile major format
    uint32_t rate = 0;
    uint32_t channels = 0;
    int bits = 16;
};

// Throws a failure when the type cannot hold the width, rate or channels, or
// when no file can be created beside path.
std::unique_ptr<AudioSink> open_file_sink(const FileSinkSettings &settings, WidthReducer reducer);

// Raw little-endian PCM of reducer's width (s16le, s24le in 3 bytes, s32le).
std::unique_ptr<AudioSink> open_raw_sink(std::FILE *stream, uint32_t channels,
                                         WidthReducer reducer);

// Whether the libsndfile major format can store PCM of this width.
bool type_holds_width(int major_format, int bits, uint32_t channels, uint32_t rate);

} // namespace convert
