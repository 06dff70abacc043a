// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Test signals defined as functions of time, so that the same signal can be
// rendered at the input rate for every converter and evaluated at the output
// rate as the ideal result. Amplitudes are fractions of full scale (1.0 is
// 32768 in 16-bit, 2^31 in 32-bit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace roduvivir_compare {

// Logarithmic sweep from f0 to f1 over `seconds`, with 5 ms raised-cosine
// fades at both ends so that no click spreads over the spectrum.
struct LogSweep {
    double f0, f1, seconds, amplitude;
    double at(double t) const;
    double frequency(double t) const;  // instantaneous frequency, Hz
};

struct Sine {
    double frequency, amplitude;
    double at(double t) const;
};

// Gaussian pulse, narrow in time and free of energy near either Nyquist
// frequency, for measuring delay by cross-correlation.
struct Pulse {
    double centre, sigma, amplitude;
    double at(double t) const;
};

// The sweep every converter gets, for speed and for quality: 20 Hz to just
// below the input's Nyquist frequency, at -3 dBFS.
LogSweep test_sweep(uint32_t in_rate, double seconds);

// Rounds to the nearest 16-bit or 32-bit value (clamped): the one
// quantisation that all converters get as input.
int16_t to_s16(double v);
int32_t to_s32(double v);

inline void quantise(double v, int16_t *s) { *s = to_s16(v); }
inline void quantise(double v, int32_t *s) { *s = to_s32(v); }

// `frames` frames at `rate`; every channel carries the signal, the second
// channel inverted so that the two differ.
template <class Sample, class Signal>
std::vector<Sample> render(const Signal &s, uint32_t rate, size_t frames, uint32_t channels) {
    std::vector<Sample> out(frames * channels);
    for (size_t n = 0; n < frames; ++n) {
        const double v = s.at(static_cast<double>(n) / rate);
        for (uint32_t c = 0; c < channels; ++c) quantise(c == 0 ? v : -v, &out[n * channels + c]);
    }
    return out;
}

}  // namespace roduvivir_compare
