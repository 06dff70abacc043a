// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Errors of the command-line converter and the exit codes they map to.
#pragma once

#include <stdexcept>
#include <string>

namespace convert {

// 1: the conversion could not be done (input, output, rate pair, I/O);
// 2: the command line could not be understood.
enum class ExitCode : int { ok = 0, failure = 1, usage = 2 };

class ConvertError : public std::runtime_error {
  public:
    ConvertError(ExitCode code, const std::string &message)
        : std::runtime_error(message), code_(code) {}
    ExitCode code() const { return code_; }

  private:
    ExitCode code_;
};

inline ConvertError failure(const std::string &message) {
    return ConvertError(ExitCode::failure, message);
}

inline ConvertError usage_error(const std::string &message) {
    return ConvertError(ExitCode::usage, message);
}

} // namespace convert
