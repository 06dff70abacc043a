// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The kinds of input sample the host layer distinguishes, by what they
// become in the library, and the scalings between the library's samples
// and full-scale 32-bit ones.
#pragma once

#include <cmath>
#include <cstdint>

namespace host {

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

// A 16-bit sample as the top half of a full-scale 32-bit one, and back.
inline int32_t full_scale(int16_t sample) {
    return int32_t{sample} * 65536;
}
inline int16_t top_half(int32_t sample) {
    return static_cast<int16_t>(sample >> 16);
}

// A full-scale 32-bit sample stored at bits (16 or 24) bits, as the
// converter stores it without dither: rounded half up, clamped, as a
// bits-bit integer.
inline int32_t round_to_bits(int32_t sample, int bits) {
    const int shift = 32 - bits;
    const int64_t rounded = (int64_t{sample} + (int64_t{1} << (shift - 1))) >> shift;
    const int64_t largest = (int64_t{1} << (bits - 1)) - 1;
    return static_cast<int32_t>(rounded < largest ? rounded : largest);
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

// A full-scale 32-bit sample in [-1, 1), exactly.
inline double scale_to_unit(int32_t sample) {
    return sample / 2147483648.0;
}

} // namespace host
