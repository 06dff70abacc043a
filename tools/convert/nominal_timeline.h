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
#include <vector>

#include "converter.h"
#include "timing.h"

namespace convert {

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
    // rate; none when nothing needs trimming.
    std::optional<GlidePoint> next();

    // Every rate change that starts before input frame `end`, from the start.
    std::vector<GlidePoint> before(uint64_t end) const;

  private:
    GlidePoint change(uint64_t index) const;

    double bound_ms_;
    GlidePoint base_;      // back to the input rate
    GlidePoint trim_;      // to the trim rate
    double first_ = 0.0;   // input frame of the first trim
    double base_span_ = 0; // input frames from a return to the next trim
    double trim_span_ = 0; // input frames from a trim to the return
    uint64_t next_ = 0;    // index of the change next() gives
};

} // namespace convert
