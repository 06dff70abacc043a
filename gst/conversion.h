// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The element's conversion: one streaming session, or two chained for a pair
// one instance cannot reach (host/rate_chain). In two stages the first
// converts to the intermediate rate at 32 bits, aligned, and the second
// takes that on to the output rate, aligned, so that the output is the
// converter's two-stage output; each buffer gives all the output both
// stages can give for it, and the drain runs the first's tail through the
// second before draining that.
#pragma once

#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/rate_chain.h"
#include "host/stream_session.h"

namespace roduvivir_gst {

class Conversion {
  public:
    // Throws if the library refuses the setup (or, in two stages, a stage).
    Conversion(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format);

    bool two_stages() const { return chain_.has_value(); }
    // The library's format of the output: the second stage's in two stages.
    uint32_t output_format() const { return last_.converter().setup().pcm_format; }

    // As in host::StreamSession, over both stages.
    size_t output_room(size_t in_frames) const;
    size_t process(const void *in, size_t in_frames, void *out);
    size_t drain_room() const;
    size_t drain(void *out);
    void restart();
    // One stage only: a glide's lead-in comes out of pass-through, which two
    // stages never run in (their rates differ).
    void lead_in(const void *in, size_t frames, void *scratch);
    // Throws a host::Failure in two stages, as the converter and the Python
    // module refuse a new input rate there; the element then drains and
    // opens afresh at the new rate.
    void set_input_rate(uint32_t rate);

    uint32_t in_rate() const { return first_ ? first_->in_rate() : last_.in_rate(); }
    // What the output trails the input by: each stage's reach and the frame
    // it has pending, rounded up, added up.
    GstClockTime latency() const;

  private:
    // The first stage's output, on through the second into out.
    size_t second_stage(size_t mid_frames, void *out);

    std::optional<host::RateChain> chain_;
    std::optional<host::StreamSession> first_; // in two stages
    host::StreamSession last_;                 // the only stage, or the second
    std::vector<int32_t> mid_;                 // the first stage's output
    uint32_t channels_;
};

} // namespace roduvivir_gst
