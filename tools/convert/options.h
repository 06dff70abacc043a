// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Command-line options of roduvivir32-convert.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/sample_kind.h"
#include "stored_sample.h"

namespace convert {

// Layout of raw interleaved little-endian PCM on a pipe: --in-format KIND:RATE:CHANNELS.
struct RawFormat {
    host::SampleKind kind = host::SampleKind::int16; // s16le, s24le (3 bytes) or s32le
    uint32_t rate = 0;
    uint32_t channels = 0;
};

// --glide RATE@SECONDS: from SECONDS into the input (on the input file's own
// timeline) the input is taken to run at RATE.
struct Glide {
    uint32_t rate = 0;
    double seconds = 0.0;
};

struct Options {
    std::string input;  // path, or "-" for standard input
    std::string output; // path, or "-" for standard output
    // --output-dir DIR: a batch; every positional argument is an input (a
    // file, or a folder searched for audio files), its output at the same
    // relative path under DIR.
    std::optional<std::string> output_dir;
    std::vector<std::string> inputs;
    std::optional<uint32_t> jobs; // -j N: files converted at once (default: the cores)
    bool no_clobber = false;      // -n: an output that exists is skipped
    bool in_batch = false; // one file of a batch: no bar of its own, no note for a skip
    std::optional<uint32_t> rate;
    std::optional<int> bits;          // 16, 24 or 32, or 64 for float
    std::optional<Encoding> encoding; // -e signed|float
    std::optional<uint32_t> channels;
    std::optional<std::string> type;
    std::optional<RawFormat> in_format;
    std::vector<Glide> glides; // sorted by time
    // --nominal-timeline[=MS]: keep within MS of the nominal timeline.
    std::optional<double> timeline_bound_ms;
    bool raw = false;
    bool dither = false;
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    bool demo = false; // no arguments at all: convert the built-in test signal
};

// Parses argv; throws a usage error (exit code 2) for anything it cannot use.
Options parse_options(int argc, const char *const *argv);

std::string usage_text();

} // namespace convert
