// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "timing.h"

#include <algorithm>
#include <cmath>

#include "roduvivir32_instance.h"

namespace host {

namespace {

// The arbitrary-ratio path steps in Q15 (glides move a Q25 ratio).
constexpr uint64_t arbitrary_unit = 32768;

double input_per_output(const Step &step) {
    return static_cast<double>(step.input) / static_cast<double>(step.output);
}

// round(n x num / den), halves up.
uint64_t rounded(uint64_t n, uint64_t num, uint64_t den) {
    return (2 * n * num + den) / (2 * den);
}

} // namespace

double Timing::ratio() const {
    return static_cast<double>(step.output) / static_cast<double>(step.input);
}

double Timing::offset_ppm() const {
    // Exact in integers first, so that an exact step reads as 0.
    const uint64_t real = step.output * in_rate, nominal = step.input * out_rate;
    if (real == nominal)
        return 0.0;
    return (static_cast<double>(real) / static_cast<double>(nominal) - 1.0) * 1e6;
}

double Timing::origin() const {
    return early ? ratio() - static_cast<double>(latency - zeros) : 0.0;
}

uint64_t Timing::length(uint64_t in_frames) const {
    return rounded(in_frames, step.output, step.input);
}

Timing timing_of(const Zelvor_Instance &inst) {
    Timing timing;
    timing.in_rate = inst.in_rate;
    timing.out_rate = inst.out_rate;
    const Zelvor_Path path = Zelvor_InstancePath(&inst);
    timing.zeros = inst.hist_need;
    timing.latency = Zelvor_InstanceLatency(&inst);
    timing.arbitrary = path == ZELVOR_PATH_ARBITRARY;
    timing.ratio_q25 = inst.cur_ratio;
    // A glide ends at target_ratio, which the arbitrary-ratio set-up and
    // every rate change write; the table path's open leaves it unset, and
    // its ratio in use is the one a glide to the pair would reach.
    timing.glide_end =
        inst.arb_active != 0 || inst.gliding != 0 ? inst.target_ratio : inst.cur_ratio;
    if (path == ZELVOR_PATH_INTERPOLATION || path == ZELVOR_PATH_BYPASS) {
        // Equal rates step exactly one frame; the 16-bit interpolator's
        // first frame after the zeros is the one before input frame 0.
        timing.step = {1, 1};
        timing.early = path == ZELVOR_PATH_INTERPOLATION;
    } else if (path == ZELVOR_PATH_ARBITRARY) {
        // phase_step is the Q15 step per output frame; the kernel's first
        // output instant lies one frame before input frame 0.
        timing.step = {static_cast<uint64_t>(inst.phase_step), arbitrary_unit};
        timing.early = true;
    } else {
        // Each output frame moves int_step frames and -phase_step of
        // phase_count phases: in/out exactly.
        timing.step = {uint64_t{inst.int_step} * inst.phase_count +
                           static_cast<uint64_t>(-int64_t{inst.phase_step}),
                       inst.phase_count};
    }
    return timing;
}

uint32_t held_back_frames(const Timing &timing) {
    return timing.zeros;
}

GlideRamp::GlideRamp(uint32_t from, const Timing &to)
    : end_(to.glide_end), ratio_(from),
      left_(static_cast<uint32_t>(uint64_t{to.out_rate} * 20 / 1000)),
      lo_(std::min(from, end_)), hi_(std::max(from, end_)) {
    // Rounded to nearest for a rising ratio; toward zero after adding a
    // half for a falling one, as the library forms it.
    if (left_ > 0)
        step_ = static_cast<int32_t>(
            (int64_t{left_} + 2 * (int64_t{to.ratio_q25} - int64_t{from})) / (2 * int64_t{left_}));
}

uint32_t GlideRamp::next() {
    if (left_ == 0)
        return ratio_ = end_;
    --left_;
    ratio_ += static_cast<uint32_t>(step_);
    ratio_ = ratio_ > hi_ ? hi_ : ratio_ < lo_ ? lo_ : ratio_;
    return ratio_;
}

uint64_t aligned_length(uint64_t in_frames, const Timing &start,
                        const std::vector<GlidePoint> &glides) {
    if (glides.empty() || glides.front().frame >= in_frames)
        return start.length(in_frames);

    const double end = static_cast<double>(in_frames);
    double ratio = input_per_output(start.step); // input frames per output frame, steady
    uint32_t glide_from = start.ratio_q25;
    double pos = 0.0, out = 0.0;
    size_t next = 0;
    while (pos < end) {
        // Steady stretch up to the next glide point.
        const double stop = next < glides.size() ? std::min(end, double(glides[next].frame)) : end;
        if (pos < stop) {
            out += (stop - pos) / ratio;
            pos = stop;
        }
        if (pos >= end)
            break;
        // A glide, one output frame at a time; a glide point reached on the
        // way starts again from the ratio reached so far.
        GlideRamp ramp(glides[next].from.value_or(glide_from), glides[next].at);
        ratio = input_per_output(glides[next].at.step);
        ++next;
        double last = 0.0;
        while (pos < end) {
            if (next < glides.size() && pos >= double(glides[next].frame)) {
                ramp = GlideRamp(glides[next].from.value_or(ramp.ratio()), glides[next].at);
                ratio = input_per_output(glides[next].at.step);
                ++next;
            }
            if (!ramp.running())
                break;
            last = ramp.next() / q25_unit;
            pos += last;
            out += 1.0;
        }
        glide_from = ramp.running() ? ramp.ratio() : glides[next - 1].at.glide_end;
        if (pos > end) { // the input ended inside the glide
            out -= (pos - end) / last;
            pos = end;
        }
    }
    return static_cast<uint64_t>(std::llround(std::max(0.0, out)));
}

uint64_t drain_limit(uint64_t owed, const Timing &start, const std::vector<GlidePoint> &glides) {
    double widest = input_per_output(start.step);
    for (const auto &glide : glides)
        widest = std::max(widest, input_per_output(glide.at.step));
    return static_cast<uint64_t>(std::ceil(static_cast<double>(owed) * widest)) +
           4 * ZELVOR_HISTORY_FRAMES;
}

} // namespace host
