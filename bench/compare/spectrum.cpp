// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "compare/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace roduvivir_compare {

std::vector<double> kaiser_window(size_t n, double beta) {
    std::vector<double> w(n);
    const double norm = std::cyl_bessel_i(0.0, beta);
    for (size_t i = 0; i < n; ++i) {
        // Maps i to -1 ... 1 across the window, so n must be at least 2. The max() below keeps
        // rounding from giving sqrt a negative argument.
        const double r = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0;
        w[i] = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
    }
    return w;
}

double tone_amplitude(const double *y, const std::vector<double> &w, double f, double fs) {
    // Rotate a phasor rather than call sin/cos per sample; renormalise so that
    // rounding cannot make it drift in length.
    const double step = 2 * std::numbers::pi * f / fs;
    const std::complex<double> turn(std::cos(step), -std::sin(step));
    std::complex<double> phasor(1, 0), acc(0, 0);
    double wsum = 0;
    for (size_t n = 0; n < w.size(); ++n) {
        acc += w[n] * y[n] * phasor;
        wsum += w[n];
        phasor *= turn;
        if ((n & 255) == 255) phasor /= std::abs(phasor);
    }
    // A real sinusoid puts half its amplitude at +f and half at -f, hence the 2: amplitude 0.5
    // sums to 0.25 wsum and returns 0.5.
    return 2 * std::abs(acc) / wsum;
}

RealSpectrum::RealSpectrum(size_t n)
    : in_(fftw_alloc_real(n)), out_(fftw_alloc_complex(n / 2 + 1)) {
    // The plan is tied to these two buffers, which must stay in place until it is destroyed.
    // FFTW_ESTIMATE plans without running trial transforms.
    plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(n), in_, static_cast<fftw_complex *>(out_),
                                 FFTW_ESTIMATE);
}

RealSpectrum::~RealSpectrum() {
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
    fftw_free(out_);
    fftw_free(in_);
}

void RealSpectrum::transform() { fftw_execute(static_cast<fftw_plan>(plan_)); }

std::complex<double> RealSpectrum::bin(size_t k) const {
    // k may be at most n/2, and the value is that of the latest transform().
    const fftw_complex &c = static_cast<const fftw_complex *>(out_)[k];
    return {c[0], c[1]};
}

}  // namespace roduvivir_compare
