// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// One run of the converter as the command line asks for it: OUTPUT is
// judged before anything is read, the input opened, the library's setup and
// the pipeline's settings planned, the output opened, the conversion run and
// committed, and the user told what there is to know.
#pragma once

#include <string>

#include <cstdint>
#include <functional>

#include "options.h"

namespace convert {

inline constexpr const char *program = "roduvivir32-convert";

// Converts as options say. Notes, warnings and -v's report go to standard
// error, the built-in signal's summary to standard output. Throws a
// ConvertError or a host::Failure saying why the conversion cannot be done;
// OUTPUT is then left as it was.
struct JobResult {
    bool skipped = false; // --no-clobber found the output there
    uint64_t frames_in = 0;
    uint32_t in_rate = 0;
    double seconds = 0.0; // wall time
    bool progress_shown = false;
};

// progress, if given, is told the input frames converted so far and the
// input rate, after every block.
JobResult run_job(Options options,
                  const std::function<void(uint64_t frames, uint32_t rate)> &progress = {});

// "converted 1 file, 0:10 of audio in 0:00 (0.05 s), 200.0x real time".
std::string summary_line(size_t converted, size_t skipped, size_t failed, double audio_seconds,
                         double wall_seconds);

} // namespace convert
