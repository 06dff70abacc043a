// Where the converter's input comes from: an audio file, raw PCM on a pipe, or
// the built-in test signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "options.h"
#include "sample_kind.h"

namespace convert {

class AudioSource {
  public:
    virtual ~AudioSource() = default;
    virtual uint32_t rate() const = 0;
    virtual uint32_t channels() const = 0;
    virtual SampleKind kind() const = 0;
    // How the input stores its samples, which the output keeps unless told
    // otherwise: PCM of kind()'s width, or for float files float.
    virtual StoredSample stored() const { return {sample_bits(kind()), Encoding::signed_int}; }
    // Frames in the whole input; unknown on a pipe unless its header says.
    virtual std::optional<uint64_t> frames() const = 0;
    // Frames the input's header declares, where it has a real count: more
    // than read() gives when the input ends early.
    virtual std::optional<uint64_t> declared_frames() const { return std::nullopt; }
    // What the input is, for messages: "WAV (Microsoft), Signed 16 bit PCM".
    virtual std::string description() const = 0;
    // Reads up to max_frames interleaved frames into dst. Each sample is an
    // integer of the input's width: a 16-bit value for int16 input, a 24-bit
    // value for int24, a full 32-bit value for int32 and for floating input
    // (scaled by 2^31, rounded and clamped). Returns the frames read, 0 at the
    // end; throws on a read error.
    virtual size_t read(int32_t *dst, size_t max_frames) = 0;
};

// Throws a failure naming the file when it cannot be read as audio. A named
// pipe or device is read front to back, as standard input is.
std::unique_ptr<AudioSource> open_file_source(const std::string &path);

// Audio of any type libsndfile can read front to back (WAV, FLAC, AU, ...),
// on standard input; raw PCM is read by open_raw_source.
std::unique_ptr<AudioSource> open_standard_input();

// Raw little-endian interleaved PCM, e.g. standard input.
std::unique_ptr<AudioSource> open_raw_source(std::FILE *stream, const RawFormat &format);

} // namespace convert
