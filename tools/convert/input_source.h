// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Where the converter's input comes from: an audio file, raw PCM on a pipe, or
// the built-in test signal. Besides the samples the host layer reads, each
// says how it stores them, what its header declares and what it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "host/audio_source.h"
#include "metadata.h"
#include "options.h"
#include "stored_sample.h"

namespace convert {

class InputSource : public host::AudioSource {
  public:
    // How the input stores its samples, which the output keeps unless told
    // otherwise: PCM of kind()'s width, or for float files float.
    virtual StoredSample stored() const {
        return {host::sample_bits(kind()), Encoding::signed_int};
    }
    // Frames the input's header declares, where it has a real count: more
    // than read() gives when the input ends early.
    virtual std::optional<uint64_t> declared_frames() const { return std::nullopt; }
    // Its channel map and tags, for the output to keep.
    virtual Metadata metadata() const { return {}; }
    // What the input is, for messages: "WAV (Microsoft), Signed 16 bit PCM".
    virtual std::string description() const = 0;
};

// Throws a failure naming the file when it cannot be read as audio. A named
// pipe or device is read front to back, as standard input is.
std::unique_ptr<InputSource> open_file_source(const std::string &path);

// Audio of any type libsndfile can read front to back (WAV, FLAC, AU, ...),
// on standard input; raw PCM is read by open_raw_source.
std::unique_ptr<InputSource> open_standard_input();

// Raw little-endian interleaved PCM, e.g. standard input.
std::unique_ptr<InputSource> open_raw_source(std::FILE *stream, const RawFormat &format);

} // namespace convert
