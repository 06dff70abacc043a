// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The first stage of a two-stage conversion, as a source for the second: the
// upstream source converted to the intermediate rate, aligned and drained
// (exactly the one-stage conversion to that rate), as full-scale 32-bit
// samples.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "audio_source.h"
#include "rate_chain.h"
#include "stream_session.h"

namespace host {

class StageSource final : public AudioSource {
  public:
    // Throws a failure if the library refuses the stage.
    StageSource(AudioSource &upstream, const RateChain &chain);

    uint32_t rate() const override { return chain_.mid_rate; }
    uint32_t channels() const override { return upstream_.channels(); }
    SampleKind kind() const override { return SampleKind::int32; }
    std::optional<uint64_t> frames() const override;
    bool streams() const override { return upstream_.streams(); }
    size_t read(int32_t *dst, size_t max_frames) override;

    const Converter &converter() const { return session_.converter(); }
    // Upstream frames converted so far.
    uint64_t converter_frames_in() const { return frames_in_; }

  private:
    // Converts the next upstream block (or, at its end, drains) into out_.
    void refill();

    AudioSource &upstream_;
    RateChain chain_;
    StreamSession session_;
    std::vector<int32_t> in_;      // an upstream block, 32-bit (and 16-bit below)
    std::vector<int16_t> in_16_;   // for 16-bit input, in the library's layout
    std::vector<int32_t> out_;     // converted, not yet read
    size_t out_next_ = 0;          // frames of out_ read
    bool ended_ = false;
    uint64_t frames_in_ = 0;
};

} // namespace host
