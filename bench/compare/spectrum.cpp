#include "compare/spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace roduvivir_compare {
namespace {

double bessel_i0(double x) {
    const double q = x * x / 4;
    double term = 1, sum = 1;
    for (int k = 1; term > sum * 1e-17; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

}  // namespace

std::vector<double> kaiser_window(size_t n, double beta) {
    std::vector<double> w(n);
    const double norm = bessel_i0(beta);
    for (size_t i = 0; i < n; ++i) {
        const double r = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1.0;
        w[i] = bessel_i0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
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
    return 2 * std::abs(acc) / wsum;
}

void fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1, 0);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

}  // namespace roduvivir_compare
