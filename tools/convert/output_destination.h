// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Where libsndfile puts the bytes of the output: a temporary file renamed over
// OUTPUT when complete, or a stream written as the bytes come. Each keeps
// the first write error, so that none goes unreported.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "output_target.h"

namespace convert {

class OutputDestination {
  public:
    virtual ~OutputDestination() = default;
    // Opens libsndfile for writing info's format; throws a failure naming
    // OUTPUT when it cannot, a stream that cannot take the type included.
    virtual SNDFILE *open(SF_INFO &info) = 0;
    // The errno of the first write that failed so far, 0 if none.
    virtual int write_error() const = 0;
    // After sf_close: closes the output and, for a file, puts it in place.
    // Throws a failure naming OUTPUT on any error, late ones included.
    virtual void complete() = 0;
};

std::unique_ptr<OutputDestination> make_file_destination(const OutputTarget &target);
// format is libsndfile's; frames the output's length when known in advance.
std::unique_ptr<OutputDestination> make_stream_destination(const OutputTarget &target, int format,
                                                           std::optional<uint64_t> frames);
// The stream for FLAC and WAV, which libsndfile writes as a file whose header
// it updates at the end.
std::unique_ptr<OutputDestination> make_held_header_stream(const OutputTarget &target,
                                                           std::optional<uint64_t> frames);

} // namespace convert
