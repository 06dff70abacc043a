#include "timing.h"

#include <algorithm>
#include <cmath>

namespace convert {

uint32_t aligned_lead(const PathInfo &path, uint32_t in_rate, uint32_t out_rate) {
    switch (path.kind) {
    case PathKind::table:
    case PathKind::bypass: return path.hist_need;
    default: {
        // round(out_rate / in_rate), halves up, in integers.
        const uint64_t earlier = (2 * uint64_t{out_rate} + in_rate) / (2 * uint64_t{in_rate});
        return path.hist_need + static_cast<uint32_t>(earlier);
    }
    }
}

uint32_t held_back_frames(const PathInfo &path) {
    return path.hist_need;
}

uint64_t aligned_length(uint64_t in_frames, uint32_t in_rate, uint32_t out_rate,
                        const std::vector<GlidePoint> &glides) {
    if (glides.empty()) // exact: round(in_frames x out / in), halves up
        return (2 * in_frames * out_rate + in_rate) / (2 * uint64_t{in_rate});

    const double end = static_cast<double>(in_frames);
    const uint32_t glide_frames = out_rate * 20 / 1000;
    double ratio = static_cast<double>(in_rate) / out_rate; // input frames per output frame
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
        double target = 0.0, step = 0.0;
        uint32_t left = 0;
        do {
            if (next < glides.size() && pos >= double(glides[next].frame)) {
                target = static_cast<double>(glides[next].rate) / out_rate;
                left = glide_frames;
                step = left > 0 ? (target - ratio) / left : 0.0;
                if (left == 0)
                    ratio = target;
                ++next;
            }
            if (left > 0) {
                ratio += step;
                --left;
                pos += ratio;
                out += 1.0;
            }
        } while (left > 0 && pos < end);
        if (left == 0)
            ratio = target;
        if (pos > end) { // the input ended inside the glide
            out -= (pos - end) / ratio;
            pos = end;
        }
    }
    return static_cast<uint64_t>(std::llround(std::max(0.0, out)));
}

} // namespace convert
