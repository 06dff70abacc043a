// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A streaming conversion: blocks of any size in, everything the library
// gives for them out. The output is the library's own, leading zero frames
// and the filter's delay included (latency() frames); flush() drains the
// tail so that the whole stream comes out as long as the one-shot result
// plus that latency. A pair one instance cannot reach runs in the two stages
// resample() takes: the first aligned and drained at 32 bits, the second as
// above, its 32-bit output stored at the format's output width (16 bits
// rounded halves up); path(), timing() and latency() are the second's, and
// the input rate cannot change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "rate_chain.h"
#include "stream_session.h"
#include "sample_types.h"

namespace host {

class Stream {
  public:
    // The arguments must have passed check_setup.
    Stream(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format);

    // Converts frames interleaved frames. In is the format's input type
    // (int16 for formats 0 and 1, int32 for 2 and 3) or, for format 3, a
    // float type; Out the format's output type or that float type.
    template <typename In, typename Out> std::vector<Out> process(const In *in, size_t frames);

    // Feeds silence until the output covers all the input given since open
    // or reset, returns the rest of it and starts the stream afresh.
    template <typename Out> std::vector<Out> flush();

    // The same two without the copy into a typed vector, for bindings that
    // read the library's output bytes (the format's output type) where they
    // lie: process_raw takes a block in the format's input layout, and each
    // call leaves its output, and only that, in output().
    void process_raw(const void *in, size_t frames);
    void flush_raw();
    std::vector<unsigned char> &output() { return raw_; }
    // Frames in output().
    size_t output_frames() const { return raw_.size() / out_frame_bytes(); }

    // Glides to a new input rate (checked by check_input_rate); refused
    // (std::invalid_argument) in two stages.
    void set_input_rate(uint32_t rate);
    void reset();

    uint32_t in_rate() const { return first_ ? first_->in_rate() : session_.in_rate(); }
    uint32_t out_rate() const { return session_.out_rate(); }
    uint32_t channels() const { return session_.converter().setup().in_channels; }
    uint32_t pcm_format() const { return pcm_format_; }
    // The intermediate rate, in two stages.
    std::optional<uint32_t> mid_rate() const {
        return chain_ ? std::optional<uint32_t>(chain_->mid_rate) : std::nullopt;
    }
    PathInfo path() const { return session_.converter().path(); }
    // The library's timing for the pair converted now.
    Timing timing() const { return session_.converter().timing(); }
    // Output frames before the one for input time 0: the leading zero frames
    // and the filter's delay of the path the stream started on (at open or
    // the last reset).
    uint32_t latency() const { return session_.latency(); }

  private:
    template <typename Out> std::vector<Out> take(size_t frames);
    size_t out_frame_bytes() const { return output_sample_bytes(pcm_format_) * channels(); }
    // The second stage on the first's output, appended to raw_ at the
    // format's output width.
    void second_stage(const int32_t *mid, size_t frames);
    void append_32bit(const int32_t *samples, size_t count);

    std::optional<RateChain> chain_;
    uint32_t pcm_format_;
    StreamSession session_;                // the only stage, or the second
    std::optional<StreamSession> first_;   // in two stages
    std::vector<int32_t> mid_, wide_;      // the stages' 32-bit output
    std::vector<unsigned char> raw_; // the library's output of the current call
};

template <typename In, typename Out> std::vector<Out> Stream::process(const In *in, size_t frames) {
    if constexpr (std::is_floating_point_v<In>) {
        check_no_nan(in, frames * channels(), channels(), "the block");
        std::vector<int32_t> scaled(frames * channels());
        for (size_t i = 0; i < scaled.size(); ++i)
            scaled[i] = Sample<In>::to_library(in[i]);
        process_raw(scaled.data(), frames);
    } else {
        process_raw(in, frames);
    }
    return take<Out>(output_frames());
}

template <typename Out> std::vector<Out> Stream::flush() {
    flush_raw();
    return take<Out>(output_frames());
}

// The first frames of the library's output, as Out, full scale.
template <typename Out> std::vector<Out> Stream::take(size_t frames) {
    const size_t count = frames * channels();
    std::vector<Out> out(count);
    if (output_sample_bytes(pcm_format()) == 2) {
        const auto *raw = reinterpret_cast<const int16_t *>(raw_.data());
        for (size_t i = 0; i < count; ++i)
            out[i] = Sample<Out>::from_full_scale(full_scale(raw[i]));
    } else {
        const auto *raw = reinterpret_cast<const int32_t *>(raw_.data());
        for (size_t i = 0; i < count; ++i)
            out[i] = Sample<Out>::from_full_scale(raw[i]);
    }
    raw_.clear();
    return out;
}

} // namespace host
