// The kinds of input sample the converter distinguishes, by what they become
// in the library.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace convert {

enum class SampleKind {
    int16,   // 8- and 16-bit PCM and codecs that decode to 16 bits
    int24,   // 24-bit PCM
    int32,   // 32-bit PCM
    floating // float, double and lossy codecs: scaled to 32-bit and clamped
};

inline int sample_bits(SampleKind kind) {
    switch (kind) {
    case SampleKind::int16: return 16;
    case SampleKind::int24: return 24;
    default: return 32;
    }
}

inline const char *sample_name(SampleKind kind) {
    switch (kind) {
    case SampleKind::int16: return "16-bit";
    case SampleKind::int24: return "24-bit";
    case SampleKind::int32: return "32-bit";
    default: return "floating-point";
    }
}

// How a file stores its samples: signed integers or IEEE floats.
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

// A floating-point sample in [-1, 1] as full-scale 32-bit: scaled by 2^31,
// rounded to nearest even, clamped; NaN becomes INT32_MIN.
inline int32_t scale_to_int32(double x) {
    const double scaled = std::nearbyint(x * 2147483648.0);
    if (!(scaled > -2147483648.0)) // also catches NaN
        return scaled > 0 ? INT32_MAX : INT32_MIN;
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(scaled);
}

} // namespace convert
