// Where the library's output lies in time, so that the converter can cut it
// to the aligned, complete length.
#pragma once

#include <cstdint>
#include <vector>

#include "converter.h"

namespace convert {

// Output frames to drop from the start so that output frame k falls at
// input time k x in_rate / out_rate. After open the library writes hist_need
// zero frames; the next output frame is the filter at input time 0 on the
// table path and for the 32-bit bypass copy, and at input time -1 on the
// arbitrary-ratio path and the 16-bit linear interpolator, which is out_rate
// / in_rate output frames earlier still (rounded to a whole frame).
uint32_t aligned_lead(const PathInfo &path, uint32_t in_rate, uint32_t out_rate);

// Input frames that the aligned output trails the input by once the filter
// runs: the look-ahead the path's kernel needs beyond its read position. A
// streaming front end reports it as its latency.
uint32_t held_back_frames(const PathInfo &path);

struct GlidePoint {
    uint64_t frame = 0; // input frame at which the glide starts
    uint32_t rate = 0;  // input rate from then on
};

// Output frames that in_frames input frames fill: round(in_frames x out_rate
// / in_rate) at a constant rate. With glides, each runs from the point's
// input frame over 20 ms of output frames with the ratio moving linearly,
// as the library's glide does, and the length is rounded at the end.
uint64_t aligned_length(uint64_t in_frames, uint32_t in_rate, uint32_t out_rate,
                        const std::vector<GlidePoint> &glides);

} // namespace convert
