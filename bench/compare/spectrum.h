// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Spectral tools for the quality measurements: a Kaiser window, the amplitude
// of one sinusoid at an exact frequency, and short-time spectra (FFTW).
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace roduvivir_compare {

// Kaiser window of n points. Shape 16 puts every sidelobe below -150 dB, far
// under the 16-bit noise floor, at a main lobe of about +-5 bins.
std::vector<double> kaiser_window(size_t n, double beta);
inline constexpr double kWindowShape = 16.0;
inline constexpr double kMainLobeBins = 6.0;  // half-width, with some margin

// Amplitude of the sinusoid at f Hz in y[0..w.size()) sampled at fs, through
// window w: 2 |sum w y e^-jwn| / sum w. Exact for a steady tone at f.
double tone_amplitude(const double *y, const std::vector<double> &w, double f, double fs);

// Spectrum of n real samples, bins 0 ... n/2, through one FFTW plan made at
// construction and kept for every transform.
class RealSpectrum {
public:
    explicit RealSpectrum(size_t n);
    ~RealSpectrum();
    RealSpectrum(const RealSpectrum &) = delete;
    RealSpectrum &operator=(const RealSpectrum &) = delete;

    double *input() { return in_; }  // n samples to fill before transform()
    void transform();
    std::complex<double> bin(size_t k) const;

private:
    double *in_;
    void *out_;   // fftw_complex[n / 2 + 1]
    void *plan_;  // fftw_plan
};

}  // namespace roduvivir_compare
