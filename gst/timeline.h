// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Where the element's input and output lie in time. The output runs on
// from where the stream started, frame by frame at the output rate, so that
// timestamps, durations and offsets join up whatever the buffer sizes; the
// input is expected where the previous buffer ended, at the rate it came at,
// so that a gap shows.
#pragma once

#include <gst/gst.h>

#include <cstdint>

namespace roduvivir_gst {

class Timeline {
  public:
    // Both sides start at time, the first input buffer's timestamp (NONE:
    // the stream is untimed and so is the output).
    void start(GstClockTime time, uint32_t in_rate, uint32_t out_rate);
    // Until start() again, every buffer starts the stream anew.
    void stop() { started_ = false; }
    bool started() const { return started_; }

    // Whether an input buffer stamped pts goes on from the last one within
    // tolerance. Untimed buffers always do.
    bool continues(GstClockTime pts, GstClockTime tolerance) const;
    void add_input(uint64_t frames) { in_frames_ += frames; }
    // From the time reached, the input comes at rate.
    void change_input_rate(uint32_t rate);

    // Timestamp, duration and offsets of the next frames output frames, which
    // are then counted as out.
    void stamp_output(GstBuffer *buffer, uint64_t frames);
    // Counts output frames that leave unstamped (passed through as they came).
    void add_output(uint64_t frames) { out_frames_ += frames; }

  private:
    GstClockTime input_end() const;
    GstClockTime output_time(uint64_t frames) const;

    bool started_ = false;
    GstClockTime in_base_ = GST_CLOCK_TIME_NONE;
    uint64_t in_frames_ = 0;
    uint32_t in_rate_ = 1;
    GstClockTime out_base_ = GST_CLOCK_TIME_NONE;
    uint64_t out_offset_ = 0; // sample offset of out_base_
    uint64_t out_frames_ = 0;
    uint32_t out_rate_ = 1;
};

} // namespace roduvivir_gst
