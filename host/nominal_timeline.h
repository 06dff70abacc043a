// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The opt-in nominal timeline: output frame k at input time k x in_rate /
// out_rate, within a stated bound, on pairs whose library step runs a few ppm
// off that ratio (the arbitrary-ratio path steps in 1/32768 of a frame).
//
// Now and then the library is told a slightly different input rate, whose
// step lies on the other side of the nominal ratio, until the output has
// drifted across to the other edge of the bound, and then the input rate
// again: the output swings between the two edges, so that the rate changes
// are as rare as the bound allows. Each change is one of the library's rate
// glides, 20 ms of output through its linear interpolator.
#pragma once

#include <cstdint>
#include <optional>

#include "converter.h"
#include "timing.h"

namespace host {

inline constexpr double default_timeline_bound_ms = 5.0;

class NominalTimeline {
  public:
    // Plans the trims for the pair the converter converts, so that every
    // event lands within bound_ms of its nominal time. Throws a failure when
    // the bound is tighter than the trims can hold at this pair.
    NominalTimeline(const Converter &converter, double bound_ms);

    double bound_ms() const { return bound_ms_; }
    // The input rate the library is told while trimming; 0 when the
    // library's step is exact and nothing needs trimming.
    uint32_t trim_rate() const { return trim_.rate; }

    // The next rate change, alternately to trim_rate() and back to the input
    // rate; none when nothing needs trimming. It stays the next one until
    // started() says it has been applied.
    std::optional<GlidePoint> next() const;

    // The change next() gave has started at its frame, from the Q25 ratio
    // `from` (the instance's cur_ratio then: the end of the glide before,
    // unless the library's driver ended that one before setting it).
    void started(const GlidePoint &change, uint32_t from);

  private:
    // Where the plan stands: from input frame `at` on the output drifts
    // steadily away from the nominal timeline, by `drift` output frames there;
    // the next glide starts from the Q25 ratio `from`.
    struct Plan {
        double at = 0.0;
        double drift = 0.0;
        uint32_t from = 0;
        bool trimmed = false;
    };

    // What the plan's next glide does, from the Q25 ratio `from`: the input
    // it takes, how far it moves the drift, and how much further the drift
    // goes on the way before it turns.
    struct Effect {
        double input = 0.0;
        double moved = 0.0;
        double beyond = 0.0;
    };
    Effect effect(const Plan &plan, uint32_t from) const;
    // The input frame at which the plan's next glide starts so that the
    // drift stays within band output frames either way; none when the band
    // leaves the stretch before it shorter than the glide.
    std::optional<uint64_t> due(const Plan &plan, double band) const;
    // The plan after that glide has started at `frame` from `from`.
    void account(Plan &plan, uint64_t frame, uint32_t from) const;
    // Whether the band holds: the changes repeat after the first three.
    bool holds(double band) const;

    double bound_ms_;
    double nominal_ = 0.0;    // out_rate / in_rate
    GlidePoint base_;         // back to the input rate
    GlidePoint trim_;         // to the trim rate
    double base_drift_ = 0.0; // output frames off the nominal timeline per input frame
    double trim_drift_ = 0.0;
    double band_ = 0.0;
    Plan plan_;
};

} // namespace host
