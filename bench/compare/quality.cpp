// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "compare/quality.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "compare/spectrum.h"

namespace roduvivir_compare {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kToneAmplitude = 0.7071;  // -3 dBFS: no converter's ripple can clip it

double db(double ratio) { return 20 * std::log10(ratio); }

// Converts a mono signal, rendered at the options' sample width, in blocks
// of kBlockFrames through a freshly opened instance; output as fractions of
// full scale. False on any failure.
template <class Sample, class Signal>
bool convert_as(const ConverterKind &kind, const RatePair &pair, const Signal &signal,
                size_t frames, std::vector<double> *out, std::vector<float> *raw,
                size_t *state_bytes) {
    constexpr double kFullScale = sizeof(Sample) == 2 ? 32768.0 : 2147483648.0;
    const Width width = sizeof(Sample) == 2 ? Width::S16 : Width::S32;
    const std::vector<Sample> in = render<Sample>(signal, pair.in_rate, frames, 1);
    // Allocated before the instance, so that its state count holds only its own.
    std::vector<Sample> block(room_for(kBlockFrames, pair.in_rate, pair.out_rate));
    std::unique_ptr<Converter> c = kind.open(pair.in_rate, pair.out_rate, 1, width);
    if (!c) return false;
    out->clear();
    if (raw) raw->clear();
    for (size_t at = 0; at < in.size(); at += kBlockFrames) {
        const size_t n = std::min(kBlockFrames, in.size() - at);
        const long made = c->process(in.data() + at, n, block.data(), block.size());
        if (made < 0) return false;
        for (long i = 0; i < made; ++i) out->push_back(block[i] / kFullScale);
        if (raw) {
            for (long i = 0; i < made; ++i) raw->push_back(static_cast<float>(block[i] / kFullScale));
        }
    }
    if (state_bytes) *state_bytes = c->state_bytes();
    return true;
}

template <class Signal>
bool convert(const ConverterKind &kind, const RatePair &pair, Width width, const Signal &signal,
             size_t frames, std::vector<double> *out, std::vector<float> *raw = nullptr,
             size_t *state_bytes = nullptr) {
    return width == Width::S16
               ? convert_as<int16_t>(kind, pair, signal, frames, out, raw, state_bytes)
               : convert_as<int32_t>(kind, pair, signal, frames, out, raw, state_bytes);
}

// Maximum of a function that is unimodal on [lo, hi], by golden section.
template <class F>
double golden_max(F f, double lo, double hi, int steps) {
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    double fa = f(a), fb = f(b);
    for (int i = 0; i < steps; ++i) {
        if (fa < fb) {
            lo = a;
            a = b;
            fa = fb;
            b = lo + g * (hi - lo);
            fb = f(b);
        } else {
            hi = b;
            b = a;
            fb = fa;
            a = hi - g * (hi - lo);
            fa = f(a);
        }
    }
    return fa > fb ? a : b;
}

// Folds a frequency into [0, fs/2], where sampling at fs puts it.
double fold(double f, double fs) {
    double r = std::fmod(f, fs);
    if (r < 0) r += fs;
    return r > fs / 2 ? fs - r : r;
}

class Measurement {
public:
    Measurement(const ConverterKind &kind, const RatePair &pair, const QualityOptions &options)
        : kind_(kind),
          pair_(pair),
          options_(options),
          fs_in_(pair.in_rate),
          fs_out_(pair.out_rate),
          nyq_min_(std::min(fs_in_, fs_out_) / 2),
          // Upsampling: up to the input rate, so that the first image band
          // (which may fold back from above the output's Nyquist) is covered.
          top_(fs_out_ > fs_in_ ? std::max(fs_in_, fs_out_ / 2) : fs_in_ / 2),
          window_(kaiser_window(options.tone_frames, kWindowShape)) {}

    Quality run() {
        Quality q;
        if (!measure_delay(q)) return fail(q, "delay measurement failed");
        if (!measure_sine(q)) return fail(q, "997 Hz measurement failed");
        if (!measure_sweep(q)) return fail(q, "sweep measurement failed");
        if (options_.response && !measure_response(q)) {
            return fail(q, "response measurement failed");
        }
        if (!options_.response) {
            q.passband_01_hz = q.passband_3_hz = q.stopband_from_hz = q.stopband_db = kNaN;
        }
        q.ok = true;
        return q;
    }

private:
    static Quality fail(Quality &q, const char *why) {
        q.ok = false;
        q.error = why;
        return q;
    }

    // Delay: cross-correlation of the output with the ideal pulse, first over
    // whole frames, then refined to a fraction of a frame on the analytic
    // reference. Also the output still held back when the input ends.
    bool measure_delay(Quality &q) {
        const Pulse pulse{0.05, 5.9 / (2 * nyq_min_), 0.5};
        const size_t frames = static_cast<size_t>(0.4 * fs_in_);
        std::vector<double> y;
        if (!convert(kind_, pair_, options_.width, pulse, frames, &y, nullptr, &q.state_bytes)) {
            return false;
        }
        q.held = frames * fs_out_ / fs_in_ - static_cast<double>(y.size());
        const double reach = 10 * pulse.sigma * fs_out_;  // pulse support, output frames
        const double centre = pulse.centre * fs_out_;
        auto correlation = [&](double d) {
            const double first = std::max(0.0, std::ceil(centre + d - reach));
            const double last = std::min(static_cast<double>(y.size()) - 1, centre + d + reach);
            double sum = 0;
            for (double n = first; n <= last; ++n) {
                sum += y[static_cast<size_t>(n)] * pulse.at((n - d) / fs_out_);
            }
            return sum;
        };
        double best = -1, best_d = 0;
        const double max_delay = static_cast<double>(y.size()) - centre - reach;
        for (double d = -std::floor(reach); d < max_delay; ++d) {
            const double c = correlation(d);
            if (c > best) {
                best = c;
                best_d = d;
            }
        }
        if (best <= 0) return false;
        q.delay = golden_max(correlation, best_d - 1, best_d + 1, 40);
        delay_ = q.delay;
        held_ = q.held;
        return true;
    }

    // Residual energy of y after a least-squares fit of a cos, b sin and a
    // constant at angular frequency w (radians per frame); also the fitted
    // sinusoid's energy.
    static double fit_residual(const std::vector<double> &y, size_t first, size_t n, double w,
                               double *sine_energy) {
        double m[3][3] = {}, r[3] = {};
        const double mid = static_cast<double>(n) / 2;
        std::vector<double> c(n), s(n);
        for (size_t i = 0; i < n; ++i) {
            const double ph = w * (static_cast<double>(i) - mid);
            c[i] = std::cos(ph);
            s[i] = std::sin(ph);
            const double basis[3] = {c[i], s[i], 1};
            for (int a = 0; a < 3; ++a) {
                r[a] += basis[a] * y[first + i];
                for (int b = 0; b < 3; ++b) m[a][b] += basis[a] * basis[b];
            }
        }
        // Gaussian elimination on the 3x3 normal equations.
        for (int k = 0; k < 3; ++k) {
            for (int i = k + 1; i < 3; ++i) {
                const double f = m[i][k] / m[k][k];
                for (int j = k; j < 3; ++j) m[i][j] -= f * m[k][j];
                r[i] -= f * r[k];
            }
        }
        double x[3];
        for (int k = 2; k >= 0; --k) {
            double v = r[k];
            for (int j = k + 1; j < 3; ++j) v -= m[k][j] * x[j];
            x[k] = v / m[k][k];
        }
        double res = 0, sig = 0;
        for (size_t i = 0; i < n; ++i) {
            const double fitted = x[0] * c[i] + x[1] * s[i];
            const double e = y[first + i] - fitted - x[2];
            res += e * e;
            sig += fitted * fitted;
        }
        *sine_energy = sig;
        return res;
    }

    // The 1 kHz test tone at -1 dBFS, at 997 Hz so that its period is no
    // whole number of frames at any rate here (a commensurate tone repeats
    // the same few rounding errors and flatters or penalises by chance).
    // SNR: against the ideal sine delayed by the measured
    // delay, its gain matched by least squares, so that noise, distortion and
    // any timing or rate error count. THD+N: against a sinusoid fitted in
    // amplitude, phase and frequency (and DC), so that only noise and
    // distortion count; the fitted frequency gives the rate error.
    bool measure_sine(Quality &q) {
        const double f = 997;
        const Sine sine{f, std::pow(10.0, -1.0 / 20)};
        const double settle = 0.25;
        const size_t frames = static_cast<size_t>((settle + options_.sine_seconds + 0.35) * fs_in_);
        std::vector<double> y;
        if (!convert(kind_, pair_, options_.width, sine, frames, &y)) return false;
        const size_t first = static_cast<size_t>(std::ceil(delay_ + settle * fs_out_));
        const size_t n = static_cast<size_t>(options_.sine_seconds * fs_out_);
        if (first + n > y.size()) return false;

        double yr = 0, rr = 0;
        std::vector<double> ref(n);
        for (size_t i = 0; i < n; ++i) {
            const double t = (static_cast<double>(first + i) - delay_) / fs_out_;
            ref[i] = std::sin(kTwoPi * f * t);
            yr += y[first + i] * ref[i];
            rr += ref[i] * ref[i];
        }
        const double g = yr / rr;
        double err = 0;
        for (size_t i = 0; i < n; ++i) {
            const double e = y[first + i] - g * ref[i];
            err += e * e;
        }
        q.snr_db = 10 * std::log10(g * g * rr / err);

        const double w0 = kTwoPi * f / fs_out_;
        auto neg_residual = [&](double w) {
            double sig;
            return -fit_residual(y, first, n, w, &sig);
        };
        const double w = golden_max(neg_residual, w0 * (1 - 300e-6), w0 * (1 + 300e-6), 40);
        double sig = 0;
        const double res = fit_residual(y, first, n, w, &sig);
        q.thdn_db = 10 * std::log10(res / sig);
        q.rate_error_ppm = (w / w0 - 1) * 1e6;
        return true;
    }

    // Short-time spectra of the converted sweep: in each frame, everything
    // outside the band the sweep passes through during the frame (and its
    // mirror at the output Nyquist frequency, and DC) is alias, image or other
    // spur; the worst such level relative to the sweep is the result. A second
    // figure counts only the frames in which the sweep stays below 0.9 of the
    // lower Nyquist frequency, so that the images and aliases of the
    // transition band (which every filter passes in part) do not hide how
    // well the rest of the band is kept clean.
    bool measure_sweep(Quality &q) {
        const LogSweep sweep = test_sweep(pair_.in_rate, options_.sweep_seconds);
        const size_t frames = static_cast<size_t>((options_.sweep_seconds + 0.3) * fs_in_);
        std::vector<double> y;
        if (!convert(kind_, pair_, options_.width, sweep, frames, &y, &q.sweep_output)) {
            return false;
        }
        constexpr size_t kSize = 1024, kHop = 256;
        const std::vector<double> w = kaiser_window(kSize, kWindowShape);
        double wsum = 0;
        for (double v : w) wsum += v;
        const double bin = fs_out_ / kSize;
        const double guard = kMainLobeBins * bin;
        const double half = kSize / 2.0 / fs_out_;  // seconds
        double worst = 0, worst_inband = 0;
        const double inband_top = 0.9 * nyq_min_;
        RealSpectrum spec(kSize);
        for (size_t start = 0; start + kSize <= y.size(); start += kHop) {
            const double t = (static_cast<double>(start) + kSize / 2.0 - delay_) / fs_out_;
            if (t - half < 0.02 || t + half > sweep.seconds - 0.01) continue;
            const double lo = sweep.frequency(t - half) - guard;
            const double hi = sweep.frequency(t + half) + guard;
            for (size_t i = 0; i < kSize; ++i) spec.input()[i] = w[i] * y[start + i];
            spec.transform();
            for (size_t k = static_cast<size_t>(kMainLobeBins) + 1; k <= kSize / 2; ++k) {
                const double fk = k * bin;
                const double mirror = fs_out_ - fk;
                if ((fk >= lo && fk <= hi) || (mirror >= lo && mirror <= hi)) continue;
                const double level = 2 * std::abs(spec.bin(k)) / wsum;
                worst = std::max(worst, level);
                if (hi <= inband_top) worst_inband = std::max(worst_inband, level);
            }
        }
        q.worst_spur_db = db(worst / sweep.amplitude);
        q.inband_spur_db = db(worst_inband / sweep.amplitude);
        return true;
    }

    // Level of the component that a tone at nu leaves in the output, read as
    // the converter's response at nu: for nu below the input's Nyquist
    // frequency the tone itself (above the output's, its alias); above it,
    // the image at nu of the input tone at fold(nu), wherever sampling at the
    // output rate puts it. NaN where another component of the same tone lies
    // too close to tell apart.
    double response_at(double nu) {
        const double f_in = fold(nu, fs_in_);
        const double f_out = fold(nu, fs_out_);
        const double guard = (kMainLobeBins + 2) * fs_out_ / options_.tone_frames;
        if (f_in < guard || f_out < guard || f_out > fs_out_ / 2 - guard) return kNaN;
        // Other components of the same input tone that may be strong: the tone
        // itself and images that still lie near the transition band.
        for (double c : {f_in, fs_in_ - f_in, fs_in_ + f_in}) {
            const bool other = std::abs(c - nu) > 1e-6;
            const bool strong = c < 1.25 * nyq_min_;
            if (other && strong && std::abs(fold(c, fs_out_) - f_out) < guard) return kNaN;
        }
        const double skip = std::ceil(std::max(delay_, 0.0)) + 2048;
        const double need = skip + options_.tone_frames + std::max(held_, 0.0) + 256;
        const size_t frames = static_cast<size_t>(std::ceil(need * fs_in_ / fs_out_));
        std::vector<double> y;
        if (!convert(kind_, pair_, options_.width, Sine{f_in, kToneAmplitude}, frames, &y)) {
            return kNaN;
        }
        const size_t first = static_cast<size_t>(skip);
        if (first + options_.tone_frames > y.size()) return kNaN;
        return tone_amplitude(y.data() + first, window_, f_out, fs_out_) / kToneAmplitude;
    }

    // Relative level in dB, NaN kept.
    double level_db(double nu) { return db(response_at(nu) / ref_gain_); }

    // First frequency above `from` where the level falls below `limit` dB:
    // a grid scan, then bisection between the last point above and the first
    // below.
    double edge(const std::vector<ResponsePoint> &grid, double limit) {
        double above = 1000;
        for (const ResponsePoint &p : grid) {
            if (p.hz <= 1000 || std::isnan(p.db)) continue;
            if (p.db >= limit) {
                above = p.hz;
                continue;
            }
            double below = p.hz;
            for (int i = 0; i < options_.refine_steps; ++i) {
                const double mid = (above + below) / 2;
                const double l = level_db(mid);
                if (std::isnan(l)) break;
                (l >= limit ? above : below) = mid;
            }
            return (above + below) / 2;
        }
        return kNaN;
    }

    bool measure_response(Quality &q) {
        ref_gain_ = response_at(1000);
        if (!(ref_gain_ > 0)) return false;
        std::vector<ResponsePoint> &grid = q.response;
        for (size_t i = 0; i < options_.response_points; ++i) {
            const double nu = top_ * (i + 0.5) / options_.response_points;
            grid.push_back({nu, level_db(nu)});
        }
        q.passband_01_hz = edge(grid, -0.1);
        q.passband_3_hz = edge(grid, -3);

        // Content at or above 2 Nyq - (passband edge) lands, folded or imaged,
        // inside the passband: its largest level is the stopband figure.
        const double pb = q.passband_01_hz;
        q.stopband_from_hz = std::isnan(pb) || pb > nyq_min_ ? nyq_min_ : 2 * nyq_min_ - pb;
        q.stopband_db = kNaN;
        if (q.stopband_from_hz >= top_) return true;
        std::vector<size_t> peaks;
        for (size_t i = 0; i < grid.size(); ++i) {
            if (grid[i].hz >= q.stopband_from_hz && !std::isnan(grid[i].db)) peaks.push_back(i);
        }
        if (peaks.empty()) return true;
        std::sort(peaks.begin(), peaks.end(),
                  [&](size_t a, size_t b) { return grid[a].db > grid[b].db; });
        double worst = grid[peaks[0]].db;
        const double step = top_ / options_.response_points;
        for (size_t k = 0; k < std::min<size_t>(3, peaks.size()); ++k) {
            const double lo = std::max(q.stopband_from_hz, grid[peaks[k]].hz - step);
            const double hi = std::min(top_, grid[peaks[k]].hz + step);
            auto level = [&](double nu) {
                const double l = level_db(nu);
                return std::isnan(l) ? -1000.0 : l;
            };
            const double nu = golden_max(level, lo, hi, options_.refine_steps);
            worst = std::max(worst, level(nu));
        }
        q.stopband_db = -worst;
        return true;
    }

    const ConverterKind &kind_;
    RatePair pair_;
    QualityOptions options_;
    double fs_in_, fs_out_, nyq_min_, top_;
    std::vector<double> window_;
    double delay_ = 0, held_ = 0, ref_gain_ = 1;
};

}  // namespace

Quality measure_quality(const ConverterKind &kind, const RatePair &pair,
                        const QualityOptions &options) {
    return Measurement(kind, pair, options).run();
}

}  // namespace roduvivir_compare
