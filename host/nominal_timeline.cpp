// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "nominal_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "failure.h"

namespace host {

namespace {

// How far from the input rate a trim rate is looked for. The step moves by
// one unit every out_rate / 32768 Hz, so the first rate on the other side
// of the nominal ratio is a hertz or two away.
constexpr uint32_t trim_search = 32;

// The library's timing at another input rate, if it converts the pair on
// the arbitrary-ratio path as well (a trim never moves the stream to
// another path, whose history need and delay differ).
std::optional<Timing> arbitrary_timing(const Converter &converter, uint32_t in_rate) {
    const ConverterSetup &setup = converter.setup();
    try {
        check_rate_pair(in_rate, setup.out_rate, setup.pcm_format, "");
        const Timing timing = converter.timing_at(in_rate);
        return timing.arbitrary ? std::optional<Timing>(timing) : std::nullopt;
    } catch (const Failure &) {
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
    nominal_ = double(setup.out_rate) / setup.in_rate;
    base_ = {0, setup.in_rate, base, {}};
    plan_.from = base.ratio_q25;
    if (base.offset_ppm() == 0.0)
        return; // the library's timeline is the nominal one

    base_drift_ = base.ratio() - nominal_;
    for (uint32_t d = 1; d <= trim_search && trim_.rate == 0; ++d) {
        // More output than nominal wants a faster input rate, less a slower one.
        if (base_drift_ < 0 && d >= setup.in_rate)
            break;
        const uint32_t rate = base_drift_ > 0 ? setup.in_rate + d : setup.in_rate - d;
        const auto trim = arbitrary_timing(converter, rate);
        if (trim && (trim->ratio() - nominal_) * base_drift_ < 0) {
            trim_ = {0, rate, *trim, {}};
            trim_drift_ = trim->ratio() - nominal_;
        }
    }
    if (trim_.rate == 0)
        throw failure("no input rate within " + std::to_string(trim_search) + " Hz of " +
                      std::to_string(setup.in_rate) +
                      " Hz steps the other way, so the nominal timeline cannot be kept");

    // The grid of whole output frames leaves input time 0 up to half a
    // frame off; that comes off the bound.
    const double origin = std::abs(base.origin());
    band_ = bound_ms * setup.out_rate / 1000.0 - origin;
    // The plan counts input frames in doubles, exact up to 2^53: a band the
    // slower drift takes longer than that to cross is refused.
    const double widest = std::min(std::abs(base_drift_), std::abs(trim_drift_)) * 0x1p53;
    if (!(band_ <= widest)) {
        char most[32];
        std::snprintf(most, sizeof most, "%.0f ms",
                      std::floor((widest + origin) * 1000.0 / setup.out_rate));
        throw failure("a nominal-timeline bound of " + ms_text(bound_ms) + " is more than the " +
                      "timeline can represent at " + std::to_string(setup.in_rate) + " Hz to " +
                      std::to_string(setup.out_rate) + " Hz: give at most " + most);
    }
    if (!holds(band_)) {
        // The least band that holds, between one that fails and one that does.
        double fails = band_, least = std::max(band_, 1.0);
        for (; !holds(least) && least < 1e9; least *= 2)
            fails = least;
        for (int i = 0; i < 30; ++i) {
            const double mid = (fails + least) / 2;
            (holds(mid) ? least : fails) = mid;
        }
        const double least_ms = (least + origin) * 1000.0 / setup.out_rate;
        throw failure("a nominal-timeline bound of " + ms_text(bound_ms) + " is too tight at " +
                      std::to_string(setup.in_rate) + " Hz to " +
                      std::to_string(setup.out_rate) + " Hz: give at least " +
                      ms_text(std::ceil(least_ms * 100) / 100));
    }
}

NominalTimeline::Effect NominalTimeline::effect(const Plan &plan, uint32_t from) const {
    const double toward = (plan.trimmed ? trim_drift_ : base_drift_) > 0 ? 1.0 : -1.0;
    GlideRamp ramp(from, (plan.trimmed ? base_ : trim_).at);
    Effect effect;
    for (uint64_t frames = 1; ramp.running(); ++frames) {
        effect.input += ramp.next() / q25_unit;
        effect.moved = double(frames) - nominal_ * effect.input;
        effect.beyond = std::max(effect.beyond, toward * effect.moved);
    }
    return effect;
}

std::optional<uint64_t> NominalTimeline::due(const Plan &plan, double band) const {
    // The glide starts where the steady drift and the excess of its own
    // reach the edge, and lasts no longer than the stretch before it.
    const double drift = plan.trimmed ? trim_drift_ : base_drift_;
    const Effect glide = effect(plan, plan.from);
    const double edge = drift > 0 ? band - glide.beyond : glide.beyond - band;
    const double start = plan.at + (edge - plan.drift) / drift;
    if (!(start >= plan.at + glide.input))
        return std::nullopt;
    return static_cast<uint64_t>(start);
}

void NominalTimeline::account(Plan &plan, uint64_t frame, uint32_t from) const {
    const Effect glide = effect(plan, from);
    plan.drift += (plan.trimmed ? trim_drift_ : base_drift_) * (double(frame) - plan.at) +
                  glide.moved;
    plan.at = double(frame) + glide.input;
    plan.from = (plan.trimmed ? base_ : trim_).at.glide_end;
    plan.trimmed = !plan.trimmed;
}

bool NominalTimeline::holds(double band) const {
    Plan plan = plan_;
    for (int i = 0; i < 3; ++i) {
        const auto frame = due(plan, band);
        if (!frame)
            return false;
        account(plan, *frame, plan.from);
    }
    return true;
}

std::optional<GlidePoint> NominalTimeline::next() const {
    if (trim_.rate == 0)
        return std::nullopt;
    GlidePoint change = plan_.trimmed ? base_ : trim_;
    // The band held for the planned glides; a glide that started from
    // another ratio may leave the next stretch short, which then only
    // waits out the glide.
    change.frame = due(plan_, band_).value_or(
        static_cast<uint64_t>(plan_.at + effect(plan_, plan_.from).input));
    return change;
}

void NominalTimeline::started(const GlidePoint &change, uint32_t from) {
    account(plan_, change.frame, from);
}

} // namespace host
