// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "conversion.h"

#include "host/failure.h"

namespace roduvivir_gst {

namespace {

// Takes the chain as a parameter because it runs in the constructor's initializer list. With a
// chain, the last stage starts from the intermediate rate and its own format instead of the
// caller's.
host::ConverterSetup last_setup(const std::optional<host::RateChain> &chain, uint32_t in_rate,
                                uint32_t out_rate, uint32_t channels, uint32_t pcm_format) {
    return chain ? host::ConverterSetup::keeping_channels(chain->mid_rate, out_rate, channels,
                                                          chain->second_format)
                 : host::ConverterSetup::keeping_channels(in_rate, out_rate, channels,
                                                          pcm_format);
}

GstClockTime stage_latency(const host::StreamSession &stage) {
    // For example, 31 frames held back at 48000 Hz give 32 frames, 666666.67 ns, rounded up to
    // 666667. Widening first keeps the added frame from wrapping at 32 bits.
    return gst_util_uint64_scale_ceil(uint64_t{stage.held_back()} + 1, GST_SECOND,
                                      stage.in_rate());
}

} // namespace

// Members initialize in declaration order, so chain_ must stay declared before last_, whose setup
// reads it.
Conversion::Conversion(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                       uint32_t pcm_format)
    : chain_(host::chain_if_needed(in_rate, out_rate, host::input_kind(pcm_format))),
      last_(last_setup(chain_, in_rate, out_rate, channels, pcm_format), false),
      channels_(channels) {
    last_.give_all_output();
    if (!chain_)
        return;
    first_.emplace(host::ConverterSetup::keeping_channels(in_rate, chain_->mid_rate, channels,
                                                          chain_->first_format),
                   false);
    first_->give_all_output();
}

size_t Conversion::output_room(size_t in_frames) const {
    // The first stage's upper bound serves as the second's input count, so the result bounds the
    // whole chain.
    return last_.output_room(first_ ? first_->output_room(in_frames) : in_frames);
}

size_t Conversion::second_stage(size_t mid_frames, void *out) {
    return last_.process(mid_.data(), mid_frames, out);
}

size_t Conversion::process(const void *in, size_t in_frames, void *out) {
    if (!first_)
        return last_.process(in, in_frames, out);
    // Room is counted in frames but mid_ holds single samples, hence the channel factor. Only the
    // frames actually written are passed on, so leftovers beyond them are never read.
    mid_.resize(first_->output_room(in_frames) * channels_);
    return second_stage(first_->process(in, in_frames, mid_.data()), out);
}

// The second stage takes the first's tail, whose output output_room bounds,
// and then drains: what it owes now, the tail's aligned share (bounded alike)
// and, where it has had no input yet, its leading frames. Nothing where
// neither stage has anything to give.
size_t Conversion::drain_room() const {
    if (!first_)
        return last_.drain_room();
    const size_t first_tail = first_->drain_room(), last_tail = last_.drain_room();
    if (first_tail == 0 && last_tail == 0)
        return 0;
    // The second stage's own tail is measured before it takes the first's, so the extra room is
    // added here. With bounds of 10 for the first tail, 5 for the last and a latency of 3, this
    // gives 28 frames.
    return 2 * last_.output_room(first_tail) + last_tail + last_.latency();
}

size_t Conversion::drain(void *out) {
    if (!first_)
        return last_.drain(out);
    mid_.resize(first_->drain_room() * channels_);
    // The first tail must pass through the second stage before that stage is drained, or its end
    // would be lost.
    const size_t written = second_stage(first_->drain(mid_.data()), out);
    // Appends after the frames just written: 100 frames of 8 bytes move the pointer 800 bytes.
    auto *rest = static_cast<unsigned char *>(out) + written * last_.converter().out_frame_bytes();
    return written + last_.drain(rest);
}

void Conversion::restart() {
    if (first_)
        first_->restart();
    last_.restart();
}

void Conversion::lead_in(const void *in, size_t frames, void *scratch) {
    // In two stages last_ takes input at the intermediate rate, so the caller's frames would not
    // fit it.
    if (first_)
        throw host::failure("a lead-in in two stages (internal error)");
    last_.lead_in(in, frames, scratch);
}

void Conversion::set_input_rate(uint32_t rate) {
    // Thrown before either stage is touched, so the caller can still drain the running conversion.
    if (first_)
        throw host::failure("the input rate cannot change: " + std::to_string(in_rate()) +
                            " Hz to " + std::to_string(last_.out_rate()) +
                            " Hz is converted in two stages (through " +
                            std::to_string(chain_->mid_rate) + " Hz)");
    last_.set_input_rate(rate);
}

GstClockTime Conversion::latency() const {
    // Each stage is rounded up at its own input rate before the sum.
    return (first_ ? stage_latency(*first_) : 0) + stage_latency(last_);
}

} // namespace roduvivir_gst
