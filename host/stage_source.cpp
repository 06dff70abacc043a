// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "stage_source.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {
constexpr size_t block_frames = 4096;
} // namespace

StageSource::StageSource(AudioSource &upstream, const RateChain &chain)
    : upstream_(upstream), chain_(chain),
      session_(ConverterSetup::keeping_channels(upstream.rate(), chain.mid_rate,
                                                upstream.channels(), chain.first_format),
               false) {}

// Rounds halves up on the library's real step: at 3 input frames per output frame, 10 frames in
// give (2 x 10 + 3) / 6 = 3. An unknown upstream length stays unknown.
std::optional<uint64_t> StageSource::frames() const {
    const auto in = upstream_.frames();
    if (!in)
        return std::nullopt;
    return session_.converter().timing().length(*in);
}

void StageSource::refill() {
    const size_t channels = upstream_.channels();
    out_next_ = 0;
    size_t got = 0;
    const void *in = nullptr;
    // The session takes untyped memory, so the buffer must match first_format's input layout; out_
    // holds 32-bit samples either way.
    if (chain_.first_format == ZELVOR_PCM_S16_TO_S32) {
        in_16_.resize(block_frames * channels);
        got = upstream_.read_16bit(in_16_.data(), block_frames);
        in = in_16_.data();
    } else {
        in_.resize(block_frames * channels);
        got = upstream_.read(in_.data(), block_frames);
        in = in_.data();
    }
    // A read of zero frames is taken as the end for good, so read() never drains twice.
    if (got == 0) {
        ended_ = true;
        out_.resize(session_.drain_room() * channels);
        out_.resize(session_.drain(out_.data()) * channels);
        return;
    }
    frames_in_ += got;
    out_.resize(session_.output_room(got) * channels);
    out_.resize(session_.process(in, got, out_.data()) * channels);
}

size_t StageSource::read(int32_t *dst, size_t max_frames) {
    const size_t channels = upstream_.channels();
    // A block can convert to nothing while the filter's lead is being cut, so one refill may not
    // be enough.
    while (out_next_ * channels >= out_.size()) {
        if (ended_)
            return 0; // the drained tail is out too
        refill();
    }
    // A short count only means out_ ran low: with 100 frames left, a request for 256 returns 100.
    const size_t frames = std::min(max_frames, out_.size() / channels - out_next_);
    std::memcpy(dst, out_.data() + out_next_ * channels, frames * channels * sizeof(int32_t));
    out_next_ += frames;
    return frames;
}

} // namespace host
