#include "nominal_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "error.h"

namespace convert {

namespace {

// How far from the input rate a trim rate is looked for. The step moves by
// one unit every out_rate / 32768 Hz, so the first rate on the other side
// of the nominal ratio is a hertz or two away.
constexpr uint32_t trim_search = 32;

// The library's timing at another input rate, if it converts the pair on
// the arbitrary-ratio path as well (a trim never moves the stream to
// another path, whose history need and delay differ).
std::optional<Timing> arbitrary_timing(uint32_t in_rate, const ConverterSetup &setup) {
    try {
        check_rate_pair(in_rate, setup.out_rate, setup.pcm_format, "");
        const Converter probe({in_rate, setup.out_rate, 1, 1, setup.pcm_format});
        if (probe.path().kind != PathKind::arbitrary)
            return std::nullopt;
        return probe.timing();
    } catch (const ConvertError &) {
        return std::nullopt;
    }
}

std::string ms_text(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g ms", ms);
    return text;
}

} // namespace

NominalTimeline::NominalTimeline(const Converter &converter, double bound_ms)
    : bound_ms_(bound_ms) {
    const Timing base = converter.timing();
    const ConverterSetup &setup = converter.setup();
    base_ = {0, setup.in_rate, base.step};
    if (base.offset_ppm() == 0.0)
        return; // the library's timeline is the nominal one

    // Drift of the output against the nominal timeline, in output frames per
    // input frame, at the input rate and at the trim rate.
    const double nominal = double(setup.out_rate) / setup.in_rate;
    const double drift = base.ratio() - nominal;
    std::optional<Timing> trim;
    for (uint32_t d = 1; d <= trim_search && !trim; ++d) {
        // More output than nominal wants a faster input rate, less a slower one.
        if (drift < 0 && d >= setup.in_rate)
            break;
        const uint32_t rate = drift > 0 ? setup.in_rate + d : setup.in_rate - d;
        trim = arbitrary_timing(rate, setup);
        if (trim && (trim->ratio() - nominal) * drift >= 0)
            trim.reset(); // still on the same side
        else if (trim)
            trim_ = {0, rate, trim->step};
    }
    if (!trim)
        throw failure("no input rate within " + std::to_string(trim_search) + " Hz of " +
                      std::to_string(setup.in_rate) +
                      " Hz steps the other way, so the nominal timeline cannot be kept");
    const double back = std::abs(trim->ratio() - nominal);

    // A glide ramps the ratio over its 20 ms, so the output turns round a
    // little beyond the point; the grid of whole output frames leaves input
    // time 0 up to half a frame off. Both come off the bound.
    const double glide_in = (setup.out_rate * 20 / 1000) / std::min(base.ratio(), trim->ratio());
    const double overshoot = glide_in * (std::abs(drift) + back) / 2;
    const double frames = bound_ms * setup.out_rate / 1000.0;
    const double band = frames - std::abs(base.origin()) - overshoot;
    // Each stretch must outlast the glides that start and end it.
    const double shortest = std::max(1.0, 2 * glide_in * std::max(std::abs(drift), back));
    if (band < shortest) {
        const double least = (shortest + std::abs(base.origin()) + overshoot) * 1000.0 /
                             setup.out_rate;
        throw failure("a nominal-timeline bound of " + ms_text(bound_ms) +
                      " is too tight at " + std::to_string(setup.in_rate) + " Hz to " +
                      std::to_string(setup.out_rate) + " Hz: give at least " +
                      ms_text(std::ceil(least * 100) / 100));
    }
    first_ = band / std::abs(drift);
    base_span_ = 2 * band / std::abs(drift);
    trim_span_ = 2 * band / back;
}

GlidePoint NominalTimeline::change(uint64_t index) const {
    // Change 0 trims at first_; odd changes return, even ones trim again.
    const double at = first_ + double((index + 1) / 2) * trim_span_ + double(index / 2) * base_span_;
    GlidePoint point = index % 2 == 0 ? trim_ : base_;
    point.frame = static_cast<uint64_t>(at);
    return point;
}

std::optional<GlidePoint> NominalTimeline::next() {
    if (trim_.rate == 0)
        return std::nullopt;
    return change(next_++);
}

std::vector<GlidePoint> NominalTimeline::before(uint64_t end) const {
    std::vector<GlidePoint> points;
    if (trim_.rate == 0)
        return points;
    for (uint64_t i = 0;; ++i) {
        const GlidePoint point = change(i);
        if (point.frame >= end)
            return points;
        points.push_back(point);
    }
}

} // namespace convert
