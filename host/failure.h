// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Why the host layer cannot do a conversion: a rate pair beyond the
// library's reach, a setup it refuses, or a fault inside (which says so).
// The message is for the user as it stands; each front end shows it its own
// way (an error line, a Python exception, a JavaScript error).
#pragma once

#include <stdexcept>
#include <string>

namespace host {

class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline Failure failure(const std::string &message) {
    return Failure(message);
}

} // namespace host
