// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "timeline.h"

namespace roduvivir_gst {

void Timeline::start(GstClockTime time, uint32_t in_rate, uint32_t out_rate) {
    started_ = true;
    in_base_ = out_base_ = time;
    in_rate_ = in_rate;
    out_rate_ = out_rate;
    in_frames_ = out_frames_ = 0;
    // The start time as a frame count at the output rate, rounded down: 2 s at 48000 Hz gives
    // 96000. An untimed stream numbers its frames from 0.
    out_offset_ =
        GST_CLOCK_TIME_IS_VALID(time) ? gst_util_uint64_scale(time, out_rate, GST_SECOND) : 0;
}

GstClockTime Timeline::input_end() const {
    return in_base_ + gst_util_uint64_scale(in_frames_, GST_SECOND, in_rate_);
}

bool Timeline::continues(GstClockTime pts, GstClockTime tolerance) const {
    if (!GST_CLOCK_TIME_IS_VALID(pts) || !GST_CLOCK_TIME_IS_VALID(in_base_))
        return true;
    const GstClockTime expected = input_end();
    // The operands are unsigned, so the smaller is taken from the larger; a gap and an overlap
    // count alike.
    const GstClockTime off = pts > expected ? pts - expected : expected - pts;
    return off <= tolerance;
}

void Timeline::change_input_rate(uint32_t rate) {
    // The frames counted so far are folded into the base while in_rate_ still holds the old rate;
    // counted at the new one, they would shift the expected time.
    if (GST_CLOCK_TIME_IS_VALID(in_base_))
        in_base_ = input_end();
    in_frames_ = 0;
    in_rate_ = rate;
}

GstClockTime Timeline::output_time(uint64_t frames) const {
    return out_base_ + gst_util_uint64_scale(frames, GST_SECOND, out_rate_);
}

void Timeline::stamp_output(GstBuffer *buffer, uint64_t frames) {
    if (GST_CLOCK_TIME_IS_VALID(out_base_)) {
        const GstClockTime begin = output_time(out_frames_);
        GST_BUFFER_PTS(buffer) = begin;
        // The difference of two rounded times, not a rounded length, so that buffers join without
        // drift: at 44100 Hz, single frames last 22675 ns, then 22676.
        GST_BUFFER_DURATION(buffer) = output_time(out_frames_ + frames) - begin;
    } else {
        GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(frames, GST_SECOND, out_rate_);
    }
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_OFFSET(buffer) = out_offset_ + out_frames_;
    GST_BUFFER_OFFSET_END(buffer) = out_offset_ + out_frames_ + frames;
    out_frames_ += frames;
}

} // namespace roduvivir_gst
