// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// How a file stores its samples, which the converter keeps from input to
// output unless told otherwise.
#pragma once

#include <string>

namespace convert {

// Signed integers or IEEE floats.
enum class Encoding { signed_int, floating };

// A stored sample: signed PCM of 16, 24 or 32 bits, or float of 32 or 64.
struct StoredSample {
    int bits = 16;
    Encoding encoding = Encoding::signed_int;
    bool operator==(const StoredSample &) const = default;
};

// "24-bit PCM", "32-bit float".
inline std::string describe(StoredSample sample) {
    return std::to_string(sample.bits) +
           (sample.encoding == Encoding::floating ? "-bit float" : "-bit PCM");
}

} // namespace convert
