// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "stream_session.h"

#include <algorithm>
#include <cstring>

#include "failure.h"
#include "roduvivir32_instance.h"

namespace host {

namespace {

// Frames per library call either way, so that the byte counts stay far
// inside 32 bits (8 channels of 32-bit samples: 128 MiB of output at most).
constexpr size_t chunk_in_frames = size_t{1} << 16;
constexpr size_t chunk_out_frames = size_t{1} << 22;
constexpr size_t silence_frames = ZELVOR_HISTORY_FRAMES; // one history's worth per call

// The multichannel wrapper hands each channel pair at most 2048 input
// samples' bytes of output per pass and stops once the input is consumed, so
// an input piece whose output needs more than one pass leaves the rest of its
// output in the history. Pieces of input giving at most half a pass of output
// (the ratio's rounding and the frame pending besides) keep every piece's
// output coming with it, so the frames held back stay the filter's own.
// A glide ends where the library's stage ends, which follows the calls, so
// while one is under way the input goes in as given.
constexpr size_t wrapper_pass_samples = 2048;

size_t input_piece(const Converter &converter, uint32_t slowest_in, bool all_output) {
    if (!all_output || !converter.multichannel() || converter.gliding())
        return chunk_in_frames;
    const ConverterSetup &setup = converter.setup();
    const size_t pass_out_frames = wrapper_pass_samples / 2 *
                                   input_sample_bytes(setup.pcm_format) /
                                   output_sample_bytes(setup.pcm_format);
    const uint64_t piece = uint64_t{pass_out_frames / 2} * slowest_in / setup.out_rate;
    return static_cast<size_t>(std::clamp<uint64_t>(piece, 1, chunk_in_frames));
}

} // namespace

StreamSession::StreamSession(const ConverterSetup &setup, bool keep_lead)
    : converter_(setup), keep_lead_(keep_lead), in_rate_(setup.in_rate), slowest_in_(setup.in_rate),
      silence_(silence_frames * converter_.in_frame_bytes()) {
    start_afresh();
}

size_t StreamSession::output_room(size_t in_frames) const {
    // Every output frame moves the read position on by at least the least
    // ratio in use, over the new frames and those staged but not yet read;
    // the arbitrary path's step is rounded to 1/32768 of a frame, hence the
    // allowance of 1/512. The leading zero frames come on top.
    const uint64_t reach = uint64_t{in_frames} + converter_.position_lag() + 2;
    const uint64_t frames = reach * out_rate() / slowest_in_;
    return static_cast<size_t>(frames + frames / 512 + converter_.path().hist_need + 2);
}

StreamSession::Fed StreamSession::feed(const void *in, size_t frames, void *out, size_t room) {
    const auto *from = static_cast<const unsigned char *>(in);
    auto *to = static_cast<unsigned char *>(out);
    const size_t in_frame = converter_.in_frame_bytes(), out_frame = converter_.out_frame_bytes();
    const size_t piece = input_piece(converter_, slowest_in_, all_output_);
    Fed fed;
    while (fed.consumed < frames && fed.produced < room) {
        const auto step = converter_.process(
            from + fed.consumed * in_frame, std::min(frames - fed.consumed, piece),
            to + fed.produced * out_frame, std::min(room - fed.produced, chunk_out_frames));
        if (step.consumed == 0 && step.produced == 0)
            throw failure("the library stopped consuming input (internal error)");
        fed.consumed += step.consumed;
        fed.produced += step.produced;
    }
    raw_out_ += fed.produced;
    return fed;
}

size_t StreamSession::process(const void *in, size_t in_frames, void *out) {
    if (!skip_end_)
        skip_end_ = skip_end(); // the lead-in's share is settled by now
    const uint64_t first = raw_out_;
    const Fed fed = feed(in, in_frames, out, output_room(in_frames));
    if (fed.consumed < in_frames)
        throw failure("the output room ran out before the input (internal error)");
    frames_in_ += in_frames;
    return cut(out, first, fed.produced);
}

uint64_t StreamSession::skip_end() const {
    if (skip_end_)
        return *skip_end_;
    return (keep_lead_ ? 0 : latency()) + aligned_length(lead_in_frames_, start_, glides_);
}

size_t StreamSession::cut(void *out, uint64_t first, size_t frames) {
    const uint64_t skip = skip_end();
    const size_t dropped =
        skip > first ? static_cast<size_t>(std::min<uint64_t>(frames, skip - first)) : 0;
    if (dropped > 0 && dropped < frames) {
        const size_t frame = converter_.out_frame_bytes();
        auto *bytes = static_cast<unsigned char *>(out);
        std::memmove(bytes, bytes + dropped * frame, (frames - dropped) * frame);
    }
    return frames - dropped;
}

size_t StreamSession::drain_room() const {
    if (frames_in_ == lead_in_frames_)
        return 0; // nothing of the stream itself to drain
    const uint64_t target = latency() + aligned_length(frames_in_, start_, glides_);
    return target > raw_out_ ? static_cast<size_t>(target - raw_out_) : 0;
}

size_t StreamSession::drain(void *out) {
    const size_t room = drain_room();
    const uint64_t first = raw_out_;
    const uint64_t limit = drain_limit(room, start_, glides_);
    auto *to = static_cast<unsigned char *>(out);
    uint64_t fed = 0;
    size_t produced = 0;
    while (produced < room) {
        if (fed >= limit)
            throw failure("the library stopped producing output while draining (internal error)");
        produced += feed(silence_.data(), silence_frames,
                         to + produced * converter_.out_frame_bytes(), room - produced)
                        .produced;
        fed += silence_frames;
    }
    const size_t written = cut(out, first, produced);
    reset();
    return written;
}

void StreamSession::lead_in(const void *in, size_t frames, void *scratch) {
    const Fed fed = feed(in, frames, scratch, output_room(frames));
    if (fed.consumed < frames)
        throw failure("the output room ran out before the input (internal error)");
    frames_in_ += frames;
    lead_in_frames_ += frames;
    skip_end_.reset();
}

void StreamSession::set_input_rate(uint32_t rate) {
    if (rate == in_rate_)
        return; // the library changes nothing, not even a glide under way
    // The timing the glide aims at first, so that a refusal changes nothing.
    const Timing at = converter_.timing_at(rate);
    const uint32_t from = converter_.timing().ratio_q25;
    converter_.set_input_rate(rate);
    // The glide starts where the filter reads now, as in the converter.
    glides_.push_back(
        {frames_in_ - std::min<uint64_t>(frames_in_, converter_.position_lag()), rate, at, from});
    in_rate_ = rate;
    slowest_in_ = std::min(slowest_in_, rate);
}

void StreamSession::reset() {
    // A glide under way continues, so the rates it passes through still
    // bound the output per input frame.
    converter_.reset();
    start_afresh();
}

void StreamSession::restart() {
    converter_.reopen(in_rate_);
    slowest_in_ = in_rate_;
    start_afresh();
}

void StreamSession::start_afresh() {
    glides_.clear();
    frames_in_ = lead_in_frames_ = raw_out_ = 0;
    start_ = converter_.timing();
    skip_end_ = keep_lead_ ? 0 : latency();
}

} // namespace host
