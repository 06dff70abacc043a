// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "stream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

// Reads chain_ while session_ is being initialised, so chain_ must stay declared before session_
// in the class.
ConverterSetup second_setup(const std::optional<RateChain> &chain, uint32_t in_rate,
                            uint32_t out_rate, uint32_t channels, uint32_t pcm_format) {
    return chain ? ConverterSetup::keeping_channels(chain->mid_rate, out_rate, channels,
                                                    chain->second_format)
                 : ConverterSetup::keeping_channels(in_rate, out_rate, channels, pcm_format);
}

} // namespace

// The session keeps the library's output as it comes: the module hands out
// the leading frames too and documents them as the latency.
Stream::Stream(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format)
    : chain_(chain_if_needed(in_rate, out_rate, input_kind(pcm_format))),
      pcm_format_(pcm_format),
      session_(second_setup(chain_, in_rate, out_rate, channels, pcm_format), true) {
    // The first stage drops its own lead, so the second's is the only delay in the output and
    // latency() can report that one alone.
    if (chain_)
        first_.emplace(ConverterSetup::keeping_channels(in_rate, chain_->mid_rate, channels,
                                                        chain_->first_format),
                       false);
}

void Stream::append_32bit(const int32_t *samples, size_t count) {
    const size_t at = raw_.size();
    if (output_sample_bytes(pcm_format_) == 4) {
        raw_.resize(at + count * 4);
        std::memcpy(raw_.data() + at, samples, count * 4);
        return;
    }
    raw_.resize(at + count * 2);
    for (size_t i = 0; i < count; ++i) {
        // The sum is taken in 64 bits because the rounding half would overflow 32 near full scale.
        // 32768 gives 65536 >> 16 = 1 and -32768 gives 0; 2147483647 would give 32768, hence the
        // clamp to 32767.
        const auto s = static_cast<int16_t>(
            std::min<int64_t>((int64_t{samples[i]} + 32768) >> 16, 32767));
        std::memcpy(raw_.data() + at + 2 * i, &s, 2);
    }
}

// Appends to raw_ rather than replacing it, since a flush adds two pieces; callers clear raw_
// first.
void Stream::second_stage(const int32_t *mid, size_t frames) {
    wide_.resize(session_.output_room(frames) * channels());
    wide_.resize(session_.process(mid, frames, wide_.data()) * channels());
    append_32bit(wide_.data(), wide_.size());
}

void Stream::process_raw(const void *in, size_t frames) {
    if (!first_) {
        // Sized for the most the block can give, then cut to the frames written, so
        // output_frames() counts real output only.
        raw_.resize(session_.output_room(frames) * out_frame_bytes());
        raw_.resize(session_.process(in, frames, raw_.data()) * out_frame_bytes());
        return;
    }
    raw_.clear();
    mid_.resize(first_->output_room(frames) * channels());
    mid_.resize(first_->process(in, frames, mid_.data()) * channels());
    second_stage(mid_.data(), mid_.size() / channels());
}

// The order matters in two stages: the first stage's tail is still input to the second, so it goes
// through before the second drains. Each drain also starts its session afresh, leaving both ready
// for a new stream.
void Stream::flush_raw() {
    if (!first_) {
        raw_.resize(session_.drain_room() * out_frame_bytes());
        raw_.resize(session_.drain(raw_.data()) * out_frame_bytes());
        return;
    }
    raw_.clear();
    mid_.resize(first_->drain_room() * channels());
    mid_.resize(first_->drain(mid_.data()) * channels());
    second_stage(mid_.data(), mid_.size() / channels());
    // Asked for only now, because the room depends on the input the second stage has just been
    // given.
    wide_.resize(session_.drain_room() * channels());
    wide_.resize(session_.drain(wide_.data()) * channels());
    append_32bit(wide_.data(), wide_.size());
}

void Stream::set_input_rate(uint32_t rate) {
    // Thrown before anything is touched, so the stream can go on at its old rate.
    if (first_)
        throw std::invalid_argument(
            "the input rate cannot change: " + std::to_string(first_->in_rate()) + " Hz to " +
            std::to_string(out_rate()) + " Hz is converted in two stages (through " +
            std::to_string(chain_->mid_rate) + " Hz)");
    session_.set_input_rate(rate);
}

// Leaves raw_ alone: output() still holds the last call's bytes until the next one replaces them.
void Stream::reset() {
    if (first_)
        first_->reset();
    session_.reset();
}

} // namespace host
