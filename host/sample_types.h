// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The array element types the bindings take and give (the Python module's
// NumPy arrays, the WebAssembly package's typed arrays), and how each maps
// onto the library's samples: integers pass as they are, floats in [-1, 1]
// are scaled to full-scale 32-bit as the command-line converter scales them.
#pragma once

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "sample_kind.h"

namespace host {

template <typename T> struct Sample;

template <> struct Sample<int16_t> {
    static constexpr SampleKind kind = SampleKind::int16;
    static constexpr const char *name = "int16";
    static int32_t to_library(int16_t v) { return v; }
    // Only ever applied to the library's 16-bit output shifted up by 16.
    static int16_t from_full_scale(int32_t s) { return top_half(s); }
};

template <> struct Sample<int32_t> {
    static constexpr SampleKind kind = SampleKind::int32;
    static constexpr const char *name = "int32";
    static int32_t to_library(int32_t v) { return v; }
    static int32_t from_full_scale(int32_t s) { return s; }
};

// NaN has no sample value: every front end refuses float input that holds
// one, naming where the first lies (what: "the input", "the block", a file).
// first_frame is the frame the samples start at.
[[noreturn]] inline void refuse_nan(const std::string &what, uint64_t frame, uint32_t channel) {
    throw std::invalid_argument(what + " holds NaN at frame " + std::to_string(frame) +
                                ", channel " + std::to_string(channel) +
                                " (counted from 0), which has no sample value");
}

template <typename F>
void check_no_nan(const F *samples, size_t count, uint32_t channels, const std::string &what,
                  uint64_t first_frame = 0) {
    for (size_t i = 0; i < count; ++i)
        if (std::isnan(samples[i]))
            refuse_nan(what, first_frame + i / channels, static_cast<uint32_t>(i % channels));
}

template <typename F> struct FloatSample {
    static constexpr SampleKind kind = SampleKind::floating;
    // Scaled as the command-line converter scales; the callers have refused
    // NaN (check_no_nan).
    static int32_t to_library(F x) { return scale_to_int32(static_cast<double>(x)); }
    static F from_full_scale(int32_t s) { return static_cast<F>(scale_to_unit(s)); }
};

template <> struct Sample<float> : FloatSample<float> {
    static constexpr const char *name = "float32";
};
template <> struct Sample<double> : FloatSample<double> {
    static constexpr const char *name = "float64";
};

} // namespace host
