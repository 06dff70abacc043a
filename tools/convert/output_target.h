// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What OUTPUT names, decided before anything is written. A regular file, or
// a name with nothing there yet, is written under a temporary name beside it
// and renamed over it when complete; a character device, named pipe, socket
// or standard output is a stream, written straight into and never replaced.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace convert {

struct OutputTarget {
    enum class Kind { file, stream };
    Kind kind = Kind::file;
    // OUTPUT for messages: "'out.wav'", or "standard output".
    std::string name;
    // file: the final name once symbolic links are followed (the links stay);
    // stream: the path to open, empty for standard output.
    std::string path;
    // file: the regular file now there, if any.
    std::optional<struct stat> existing;
    // stream: "a character device", "a named pipe", "a socket" or
    // "standard output".
    std::string what;
    // stream: a Unix socket, connected to rather than opened.
    bool socket = false;
};

// Classifies OUTPUT ("-" for standard output). Throws a failure for a
// directory, a block device, an existing file that may not be written, a
// loop of symbolic links, or a path that cannot be looked up.
OutputTarget resolve_output(const std::string &output);

// Opens a stream target for writing (a named pipe waits for its reader);
// throws a failure naming it.
int open_stream(const OutputTarget &target);

} // namespace convert
