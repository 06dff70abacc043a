// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Where the library's output lies in time, read from an open instance, so
// that the front ends cut its output to the aligned, complete length.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "roduvivir32.h"

namespace host {

// One input frame in the library's Q25 ratios and positions.
inline constexpr double q25_unit = 33554432.0;

// The library's read position moves `input` input frames for every `output`
// output frames, exactly: in/out on the table path and at equal rates, and
// in/out rounded to 1/32768 on the arbitrary-ratio path, whose real ratio can
// therefore lie up to 15.26 x out/in ppm from the nominal one (half a step
// unit relative to in/out: about 15 ppm near 1:1, 763 ppm at 1:50 up).
struct Step {
    uint64_t input = 1;
    uint64_t output = 1;
};

// The library's own timing for the pair an instance converts now.
struct Timing {
    uint32_t in_rate = 0; // the pair, as asked for
    uint32_t out_rate = 0;
    Step step;
    uint32_t zeros = 0;     // leading zero frames after open or reset (hist_need)
    bool early = false;     // the frame after them lies one input frame before input time 0
    // Output frames to drop so that aligned output frame k lies at input time
    // k / ratio(), within half an output frame: the zeros, and on the early
    // paths the output frames before input time 0 (rounded to a whole frame).
    uint32_t latency = 0;
    bool arbitrary = false; // on the arbitrary-ratio path
    // Q25 ratios (input frames per output frame x 2^25) of the library's
    // rate glide. ratio_q25 is the one in use, where a glide starts from;
    // right after open it is in/out rounded, the one a rate change to the
    // pair aims its per-frame step at. glide_end is where a glide to the
    // pair ends (on the arbitrary-ratio path the step itself, exactly).
    uint32_t ratio_q25 = 0;
    uint32_t glide_end = 0;

    // Output frames per input frame, as the library runs.
    double ratio() const;
    // ratio() against out_rate / in_rate, in parts per million: positive when
    // the library gives more output frames (and events come later) than the
    // nominal ratio would.
    double offset_ppm() const;
    // The output frames to drop: latency.
    uint32_t lead() const { return latency; }
    // Where input time 0 falls in the aligned output, in output frames
    // (between -0.5 and 0.5: what rounding the lead to a whole frame left).
    double origin() const;
    // round(in_frames x ratio()), halves up, in integers.
    uint64_t length(uint64_t in_frames) const;
};

// The timing of the pair an open instance converts now, from its record.
Timing timing_of(const Zelvor_Instance &inst);

// Input frames that the aligned output trails the input by once the filter
// runs: the look-ahead the path's kernel needs beyond its read position
// (hist_need, as many as the leading zero frames). A streaming front end
// reports it as its latency.
uint32_t held_back_frames(const Timing &timing);

struct GlidePoint {
    uint64_t frame = 0; // input frame at which the glide starts
    uint32_t rate = 0;  // input rate from then on
    Timing at;          // the library's timing at that rate, just opened
    // The Q25 ratio in use when the glide started (the instance's cur_ratio
    // then), once it has. Until then the end of the glide before (or the
    // ratio at the start) is assumed; the library's driver can end a glide
    // before its last step sets the end ratio, and the next glide starts
    // from where the ratio was.
    std::optional<uint32_t> from;
};

// The Q25 ratio of each output frame of one of the library's rate glides to
// the pair `to` (its timing just after open), as the interpolator moves it:
// from `from` by a fixed step toward to.ratio_q25 over 20 ms of output,
// rounded as the library rounds it, never past to.glide_end, where it ends.
class GlideRamp {
  public:
    GlideRamp(uint32_t from, const Timing &to);
    bool running() const { return left_ > 0; }
    uint32_t ratio() const { return ratio_; } // of the last frame (from before the first)
    uint32_t next();                          // moves on one output frame; its ratio

  private:
    uint32_t end_, ratio_, left_;
    int32_t step_ = 0;
    uint32_t lo_, hi_;
};

// Output frames that in_frames input frames fill, on the library's timeline:
// start.length(in_frames) at a constant rate. With glides, each runs from the
// point's input frame as GlideRamp has it, a glide point reached on the way
// starting again from the ratio reached, and the length is rounded at the end.
uint64_t aligned_length(uint64_t in_frames, const Timing &start,
                        const std::vector<GlidePoint> &glides);

// Input frames of silence that must surely be enough to bring `owed` more
// output frames: owed at the largest input step of the stream, plus four
// histories of the library's buffering.
uint64_t drain_limit(uint64_t owed, const Timing &start, const std::vector<GlidePoint> &glides);

} // namespace host
