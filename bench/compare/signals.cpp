// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "compare/signals.h"

#include <cmath>
#include <numbers>

namespace roduvivir_compare {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kFade = 0.005;  // seconds

double fade(double t, double seconds) {
    auto ramp = [](double x) { return x >= 1 ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * x); };
    if (t < 0 || t > seconds) return 0;
    // Each ramp is 1 beyond 5 ms from its end, so the middle is untouched; at t = 0.0025 the first
    // is 0.5.
    return ramp(t / kFade) * ramp((seconds - t) / kFade);
}

}  // namespace

double LogSweep::at(double t) const {
    if (t < 0 || t > seconds) return 0;
    const double k = std::log(f1 / f0) / seconds;
    // Integral of the instantaneous frequency f0 e^(kt), times 2 pi, which keeps the phase
    // continuous. f1 must differ from f0, or k is 0 and divides by zero.
    const double phase = kTwoPi * f0 * (std::exp(k * t) - 1) / k;
    return amplitude * fade(t, seconds) * std::sin(phase);
}

double LogSweep::frequency(double t) const {
    return f0 * std::exp(std::log(f1 / f0) * t / seconds);
}

double Sine::at(double t) const { return amplitude * std::sin(kTwoPi * frequency * t); }

double Pulse::at(double t) const {
    const double x = (t - centre) / sigma;
    return amplitude * std::exp(-0.5 * x * x);
}

LogSweep test_sweep(uint32_t in_rate, double seconds) {
    // For 48000 Hz the sweep ends at 23976 Hz.
    return LogSweep{20.0, 0.999 * in_rate / 2, seconds, 0.7071};
}

int16_t to_s16(double v) {
    const double s = std::nearbyint(v * 32768.0);
    // Full scale 1.0 scales to 32768, one too many, and becomes 32767; -1.0 fits exactly.
    return static_cast<int16_t>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
}

int32_t to_s32(double v) {
    const double s = std::nearbyint(v * 2147483648.0);
    // Clamped while still a double, because casting an out-of-range value is undefined.
    return static_cast<int32_t>(s > 2147483647.0 ? 2147483647.0 : (s < -2147483648.0 ? -2147483648.0 : s));
}

}  // namespace roduvivir_compare
