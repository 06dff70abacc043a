// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Drives a conversion: reads the input, feeds the library block by block,
// starts the glides, cuts the output to its aligned length, drains the tail
// and hands the result to the sink.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio_sink.h"
#include "audio_source.h"
#include "converter.h"
#include "nominal_timeline.h"
#include "timing.h"

namespace host {

struct PipelineSettings {
    bool raw = false;               // keep the library's output as it comes: no cut, no drain
    std::vector<GlidePoint> glides; // sorted by frame; the pipeline fills in their timing
    // Trims the input rate to keep to the nominal timeline; not with glides.
    std::optional<NominalTimeline> nominal;
    bool progress = false;
    // Called with the input frames consumed so far after every block, for a
    // progress shown elsewhere (a batch's, over many files).
    std::function<void(uint64_t)> on_progress;
};

struct PipelineResult {
    uint64_t frames_in = 0;         // input frames read
    uint64_t frames_out = 0;        // output frames written
    Timing timing;                  // the library's timing at the start
    uint32_t lead_removed = 0;      // output frames dropped at the start
    uint64_t silence_fed = 0;       // input frames of silence that drained the tail
    uint32_t trims = 0;             // input-rate changes made for the nominal timeline
    double seconds = 0.0;           // wall time of the conversion
    bool progress_shown = false;    // the progress bar was drawn (the job ran long)
    std::vector<std::string> notes; // things the user should know (glides not reached)
};

PipelineResult run_pipeline(AudioSource &source, Converter &converter, AudioSink &sink,
                            const PipelineSettings &settings);

} // namespace host
