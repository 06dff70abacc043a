// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// One-shot conversion of a whole signal through the command-line converter's
// own pipeline, so that both give the same samples: leading zero frames and
// the filter's delay removed, the tail drained with silence, the length
// round(frames x the library's ratio for the pair), or on the nominal
// timeline when asked.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "audio_sink.h"
#include "audio_source.h"
#include "converter.h"
#include "failure.h"
#include "nominal_timeline.h"
#include "pipeline.h"
#include "rate_chain.h"
#include "roduvivir32.h"
#include "sample_types.h"
#include "setup_checks.h"
#include "stage_source.h"
#include "timing.h"

namespace host {

// round(frames x the library's ratio for the pair), read from an instance
// opened for it (the step does not depend on the sample format); through two
// stages, each stage's length in turn.
inline uint64_t resampled_frames(uint64_t frames, uint32_t in_rate, uint32_t out_rate) {
    const auto length = [](uint64_t n, uint32_t from, uint32_t to, uint32_t pcm_format) {
        return Converter(ConverterSetup::keeping_channels(from, to, 1, pcm_format))
            .timing()
            .length(n);
    };
    if (const auto chain = chain_if_needed(in_rate, out_rate, SampleKind::int16))
        return length(length(frames, in_rate, chain->mid_rate, chain->first_format),
                      chain->mid_rate, out_rate, chain->second_format);
    return length(frames, in_rate, out_rate, ZELVOR_PCM_S16);
}

// The format the converter picks for this input type and output width.
template <typename In, typename Out> uint32_t one_shot_format() {
    return choose_pcm_format(Sample<In>::kind, sizeof(Out) == 2 ? 16 : 32);
}

namespace detail {

// The whole signal, from the caller's array.
template <typename In> class ArraySource final : public AudioSource {
  public:
    ArraySource(const In *samples, uint64_t frames, uint32_t channels, uint32_t rate)
        : samples_(samples), frames_(frames), channels_(channels), rate_(rate) {}

    uint32_t rate() const override { return rate_; }
    uint32_t channels() const override { return channels_; }
    SampleKind kind() const override { return Sample<In>::kind; }
    std::optional<uint64_t> frames() const override { return frames_; }

    size_t read(int32_t *dst, size_t max_frames) override {
        const size_t frames = next_frames(max_frames);
        const In *src = samples_ + next_ * channels_;
        if constexpr (std::is_floating_point_v<In>)
            check_no_nan(src, frames * channels_, channels_, "the input", next_);
        for (size_t i = 0; i < frames * channels_; ++i)
            dst[i] = Sample<In>::to_library(src[i]);
        next_ += frames;
        return frames;
    }

    size_t read_16bit(int16_t *dst, size_t max_frames) override {
        if constexpr (!std::is_same_v<In, int16_t>) {
            return AudioSource::read_16bit(dst, max_frames);
        } else {
            const size_t frames = next_frames(max_frames);
            std::copy_n(samples_ + next_ * channels_, frames * channels_, dst);
            next_ += frames;
            return frames;
        }
    }

  private:
    size_t next_frames(size_t max_frames) const {
        return static_cast<size_t>(std::min<uint64_t>(max_frames, frames_ - next_));
    }

    const In *samples_;
    uint64_t frames_;
    uint32_t channels_;
    uint32_t rate_;
    uint64_t next_ = 0;
};

// Into the caller's array, which holds exactly the aligned length.
// rounds: 16-bit samples from full-scale 32-bit ones are rounded to nearest
// (halves up) and clamped, as the command-line converter stores them, where
// otherwise the library's 16-bit output comes as it is.
template <typename Out> class ArraySink final : public AudioSink {
  public:
    ArraySink(Out *samples, uint64_t frames, uint32_t channels, bool rounds = false)
        : samples_(samples), frames_(frames), channels_(channels), rounds_(rounds) {}

    uint32_t channels() const override { return channels_; }

    void write(const int32_t *samples, size_t frames) override {
        Out *dst = room(frames);
        for (size_t i = 0; i < frames * channels_; ++i) {
            if constexpr (std::is_same_v<Out, int16_t>) {
                if (rounds_) {
                    dst[i] = static_cast<int16_t>(
                        std::min<int64_t>((int64_t{samples[i]} + 32768) >> 16, 32767));
                    continue;
                }
            }
            dst[i] = Sample<Out>::from_full_scale(samples[i]);
        }
        written_ += frames;
    }

    void write_16bit(const int16_t *samples, size_t frames) override {
        if constexpr (!std::is_same_v<Out, int16_t>) {
            AudioSink::write_16bit(samples, frames);
        } else {
            std::copy_n(samples, frames * channels_, room(frames));
            written_ += frames;
        }
    }

    // Checks that the conversion filled the array.
    void finish() const {
        if (written_ != frames_)
            throw std::logic_error("the conversion gave fewer frames than its aligned length");
    }

  private:
    Out *room(size_t frames) const {
        if (frames > frames_ - written_)
            throw std::logic_error("the conversion gave more frames than its aligned length");
        return samples_ + written_ * channels_;
    }

    Out *samples_;
    uint64_t frames_;
    uint32_t channels_;
    bool rounds_;
    uint64_t written_ = 0;
};

// As long as the conversion makes it.
template <typename Out> class VectorSink final : public AudioSink {
  public:
    VectorSink(std::vector<Out> &samples, uint32_t channels)
        : samples_(samples), channels_(channels) {}

    uint32_t channels() const override { return channels_; }

    void write(const int32_t *samples, size_t frames) override {
        for (size_t i = 0; i < frames * channels_; ++i)
            samples_.push_back(Sample<Out>::from_full_scale(samples[i]));
    }

    void write_16bit(const int16_t *samples, size_t frames) override {
        if constexpr (!std::is_same_v<Out, int16_t>)
            AudioSink::write_16bit(samples, frames);
        else
            samples_.insert(samples_.end(), samples, samples + frames * channels_);
    }

  private:
    std::vector<Out> &samples_;
    uint32_t channels_;
};

} // namespace detail

// Converts frames interleaved frames of in into exactly
// resampled_frames(frames, in_rate, out_rate) frames of out, through two
// stages where one instance cannot reach the pair. The rates and channels
// must have passed check_two_stage_setup for one_shot_format<In, Out>().
template <typename In, typename Out>
void resample(const In *in, uint64_t frames, uint32_t channels, uint32_t in_rate,
              uint32_t out_rate, Out *out) {
    if (const auto chain = chain_if_needed(in_rate, out_rate, Sample<In>::kind)) {
        detail::ArraySource<In> source(in, frames, channels, in_rate);
        StageSource first(source, *chain);
        Converter second(ConverterSetup::keeping_channels(
            chain->mid_rate, out_rate, channels,
            choose_pcm_format(SampleKind::int32, sizeof(Out) == 2 ? 16 : 32)));
        detail::ArraySink<Out> sink(out, second.timing().length(*first.frames()), channels, true);
        run_pipeline(first, second, sink, PipelineSettings{});
        sink.finish();
        return;
    }
    Converter converter(ConverterSetup::keeping_channels(in_rate, out_rate, channels,
                                                         one_shot_format<In, Out>()));
    detail::ArraySource<In> source(in, frames, channels, in_rate);
    detail::ArraySink<Out> sink(out, converter.timing().length(frames), channels);
    run_pipeline(source, converter, sink, PipelineSettings{});
    sink.finish();
}

// The one-shot conversion kept within bound_ms of the nominal timeline
// instead. Its length comes out of the conversion: the trims' glides decide
// it, within the bound of round(frames x out / in). Set up first, so that a
// bound too tight for the pair is refused (std::invalid_argument) before any
// work.
template <typename In, typename Out> class NominalOneShot {
  public:
    NominalOneShot(uint32_t channels, uint32_t in_rate, uint32_t out_rate, double bound_ms)
        : converter_(ConverterSetup::keeping_channels(in_rate, out_rate, channels,
                                                      one_shot_format<In, Out>())) {
        try {
            settings_.nominal.emplace(converter_, bound_ms);
        } catch (const Failure &error) {
            throw std::invalid_argument(error.what());
        }
    }

    // Converts frames interleaved frames of in; runs once.
    std::vector<Out> run(const In *in, uint64_t frames) {
        const ConverterSetup &setup = converter_.setup();
        std::vector<Out> out;
        out.reserve((converter_.timing().length(frames) + 64) * setup.in_channels);
        detail::ArraySource<In> source(in, frames, setup.in_channels, setup.in_rate);
        detail::VectorSink<Out> sink(out, setup.in_channels);
        run_pipeline(source, converter_, sink, settings_);
        return out;
    }

  private:
    Converter converter_;
    PipelineSettings settings_;
};

} // namespace host
