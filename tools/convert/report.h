// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What -v prints about a finished conversion.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/converter.h"
#include "host/nominal_timeline.h"
#include "host/pipeline.h"
#include "options.h"

namespace convert {

struct JobSummary {
    std::string input;  // path, "standard input" or "built-in test signal"
    std::string output; // path or "standard output"
    std::string input_format;
    std::string output_format;
    bool raw = false;
    std::vector<Glide> glides;
    std::optional<host::NominalTimeline> nominal;
    // The input's own rate and frames where a first stage stands before the
    // converter reported on (0: the converter's).
    uint32_t input_rate = 0;
    uint64_t input_frames = 0;
};

// Paths, formats, the library's format and instances, the filter path and
// its taps, the ratio it realises, the latency removed, frames in and out,
// the nominal timeline's trims, speed.
void print_report(std::FILE *out, const JobSummary &job, const host::Converter &converter,
                  const host::PathInfo &path, const host::PipelineResult &result);

// "1.500 s" for a frame count at a rate.
std::string seconds_text(uint64_t frames, uint32_t rate);

} // namespace convert
