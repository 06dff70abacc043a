// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "demo_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace convert {

namespace {

// Computes every frame from its index alone, so no audio is stored and the only state that changes
// is the position next_. read() advances it and passes each index to frame(), which picks the
// section by whole seconds. level() then turns values from -1 to 1 into integers. An instance
// plays once, front to back.
class DemoSource final : public InputSource {
  public:
    uint32_t rate() const override { return demo_input_rate; }
    uint32_t channels() const override { return 2; }
    host::SampleKind kind() const override { return host::SampleKind::int16; }
    std::optional<uint64_t> frames() const override { return total_; }
    std::string description() const override { return "built-in test signal"; }

    size_t read(int32_t *dst, size_t max_frames) override {
        // next_ never passes total_, so the subtraction cannot wrap; once they are equal, n is 0
        // and read() returns 0.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(max_frames, total_ - next_));
        for (size_t i = 0; i < n; ++i, ++next_) {
            const auto [left, right] = frame(next_);
            dst[2 * i] = left;
            dst[2 * i + 1] = right;
        }
        return n;
    }

  private:
    static constexpr uint64_t second = demo_input_rate;
    static constexpr double amplitude = 0.5 * 32767.0; // -6 dBFS

    static std::pair<int32_t, int32_t> frame(uint64_t n) {
        const double two_pi = 2.0 * std::numbers::pi;
        const double t = static_cast<double>(n) / static_cast<double>(second);
        if (n < second) {
            // Short fades keep the tone's edges from clicking.
            const double fade = std::min({1.0, t / 0.01, (1.0 - t) / 0.01});
            return {level(fade * std::sin(two_pi * 440.0 * t)),
                    level(fade * std::sin(two_pi * 660.0 * t))};
        }
        if (n < 2 * second) {
            // Logarithmic sweep: the phase is the integral of f0 * (f1/f0)^u.
            const double u = t - 1.0, f0 = 20.0, k = std::log(20000.0 / f0);
            const double fade = std::min({1.0, u / 0.01, (1.0 - u) / 0.01});
            // k is ln 1000, about 6.91, so halfway through (u = 0.5) the pitch is 20 * sqrt(1000),
            // about 632 Hz.
            const double s = fade * std::sin(two_pi * f0 * (std::exp(k * u) - 1.0) / k);
            return {level(s), level(s)};
        }
        // Both divisions truncate, to 11025 and 5512, so the one-frame clicks fall at offsets
        // 5512, 16537, 27562 and 38587.
        const bool click = (n - 2 * second) % (second / 4) == second / 8;
        return {click ? level(1.0) : 0, click ? level(1.0) : 0};
    }

    // An x of 1.0 gives 16383.5, which lround takes away from zero to 16384, well within 16 bits.
    static int32_t level(double x) { return static_cast<int32_t>(std::lround(x * amplitude)); }

    uint64_t total_ = 3 * second;
    uint64_t next_ = 0;
};

} // namespace

std::unique_ptr<InputSource> make_demo_source() {
    return std::make_unique<DemoSource>();
}

} // namespace convert
