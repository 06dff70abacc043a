// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The design rule of the prototype low-pass filter behind SRCTable1..3.
//
// One continuous prototype, a Kaiser-windowed sinc with its cut-off at 0.977
// of the prototype sample rate's Nyquist frequency, is sampled at P phases per
// prototype sample and quantised to Q15 (peak 32767). A table keeps the left
// half, centre last: entry n lies at t = (n - 18P) / P prototype samples, the
// window spans |t| <= 17, and the first P entries (t < -17) are zero.
//
// Double precision is needed: one entry (P = 1280, n = 19715) lies within
// 1e-6 of a rounding boundary.
//
// Used by the table generator and by the tests; the library itself only
// carries the generated constants.
#ifndef RODUVIVIR32_TOOLS_PROTOTYPE_DESIGN_H
#define RODUVIVIR32_TOOLS_PROTOTYPE_DESIGN_H

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace roduvivir_design {

inline constexpr double kCutoff = 0.977;      // of the prototype Nyquist frequency
inline constexpr uint32_t kHalfLength = 17;   // window half-length, prototype samples
inline constexpr double kKaiserShape = 8.0;   // Kaiser beta
inline constexpr double kPeak = 32767.0;      // Q15 value of the centre tap
inline constexpr uint32_t kTableSpan = kHalfLength + 1;  // prototype samples per table

// Entries of a half table with `phases` phases per prototype sample.
constexpr uint32_t table_size(uint32_t phases) { return kTableSpan * phases + 1; }

// Zeroth-order modified Bessel function of the first kind by its power series
// sum ((x/2)^k / k!)^2; the terms fall fast for the arguments used (<= 8).
inline double bessel_i0(double x) {
    const double half_sq = (x / 2.0) * (x / 2.0);
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; term > sum * 1e-17; ++k) {
        term *= half_sq / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
    }
    return sum;
}

inline double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// Kaiser window over |t| <= kHalfLength, 0 beyond.
inline double kaiser_window(double t) {
    const double r = t / kHalfLength;
    if (r * r > 1.0) return 0.0;
    return bessel_i0(kKaiserShape * std::sqrt(1.0 - r * r)) / bessel_i0(kKaiserShape);
}

// The unquantised prototype, scaled to the Q15 peak, at t prototype samples.
inline double prototype_value(double t) { return kPeak * sinc(kCutoff * t) * kaiser_window(t); }

// Entry n (0 <= n < table_size(phases)) of the half table with `phases` phases.
inline int16_t prototype_entry(uint32_t phases, uint32_t n) {
    const int64_t offset = static_cast<int64_t>(n) - int64_t{kTableSpan} * phases;
    // Decide the support in integers so that t = -17 exactly is inside it.
    if (offset < -int64_t{kHalfLength} * phases || offset > int64_t{kHalfLength} * phases) return 0;
    const double t = static_cast<double>(offset) / static_cast<double>(phases);
    return static_cast<int16_t>(std::lround(prototype_value(t)));
}

// The whole half table with `phases` phases per prototype sample.
inline std::vector<int16_t> prototype_table(uint32_t phases) {
    std::vector<int16_t> table(table_size(phases));
    for (uint32_t n = 0; n < table.size(); ++n) table[n] = prototype_entry(phases, n);
    return table;
}

}  // namespace roduvivir_design

#endif  // RODUVIVIR32_TOOLS_PROTOTYPE_DESIGN_H
