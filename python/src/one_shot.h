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
#include <vector>

#include "convert/audio_sink.h"
#include "convert/audio_source.h"
#include "convert/converter.h"
#include "convert/error.h"
#include "convert/nominal_timeline.h"
#include "convert/pipeline.h"
#include "convert/timing.h"
#include "roduvivir32.h"
#include "sample_types.h"
#include "setup_checks.h"

namespace binding {

// round(frames x the library's ratio for the pair), read from an instance
// opened for it (the step does not depend on the sample format).
inline uint64_t resampled_frames(uint64_t frames, uint32_t in_rate, uint32_t out_rate) {
    return convert::Converter(
               convert::ConverterSetup::keeping_channels(in_rate, out_rate, 1, ZELVOR_PCM_S16))
        .timing()
        .length(frames);
}

// The format the converter picks for this input type and output width.
template <typename In, typename Out> uint32_t one_shot_format() {
    return convert::choose_pcm_format(Sample<In>::kind, sizeof(Out) == 2 ? 16 : 32);
}

namespace detail {

template <typename In> class ArraySource final : public convert::AudioSource {
  public:
    ArraySource(const In *samples, uint64_t frames, uint32_t channels, uint32_t rate)
        : samples_(samples), frames_(frames), channels_(channels), rate_(rate) {}

    uint32_t rate() const override { return rate_; }
    uint32_t channels() const override { return channels_; }
    convert::SampleKind kind() const override { return Sample<In>::kind; }
    std::optional<uint64_t> frames() const override { return frames_; }
    std::string description() const override { return std::string(Sample<In>::name) + " array"; }

    size_t read(int32_t *dst, size_t max_frames) override {
        const size_t frames = static_cast<size_t>(std::min<uint64_t>(max_frames, frames_ - next_));
        const In *src = samples_ + next_ * channels_;
        for (size_t i = 0; i < frames * channels_; ++i)
            dst[i] = Sample<In>::to_library(src[i]);
        next_ += frames;
        return frames;
    }

  private:
    const In *samples_;
    uint64_t frames_;
    uint32_t channels_;
    uint32_t rate_;
    uint64_t next_ = 0;
};

template <typename Out> class ArraySink final : public convert::AudioSink {
  public:
    ArraySink(Out *samples, uint64_t frames, uint32_t channels)
        : samples_(samples), frames_(frames), channels_(channels) {}

    void write(const int32_t *samples, size_t frames) override {
        if (frames > frames_ - written_)
            throw std::logic_error("the conversion gave more frames than its aligned length");
        Out *dst = samples_ + written_ * channels_;
        for (size_t i = 0; i < frames * channels_; ++i)
            dst[i] = Sample<Out>::from_full_scale(samples[i]);
        written_ += frames;
    }
    void commit() override {
        if (written_ != frames_)
            throw std::logic_error("the conversion gave fewer frames than its aligned length");
    }
    std::string description() const override { return std::string(Sample<Out>::name) + " array"; }

  private:
    Out *samples_;
    uint64_t frames_;
    uint32_t channels_;
    uint64_t written_ = 0;
};

// As long as the conversion makes it.
template <typename Out> class VectorSink final : public convert::AudioSink {
  public:
    VectorSink(std::vector<Out> &samples, uint32_t channels)
        : samples_(samples), channels_(channels) {}

    void write(const int32_t *samples, size_t frames) override {
        for (size_t i = 0; i < frames * channels_; ++i)
            samples_.push_back(Sample<Out>::from_full_scale(samples[i]));
    }
    void commit() override {}
    std::string description() const override { return std::string(Sample<Out>::name) + " array"; }

  private:
    std::vector<Out> &samples_;
    uint32_t channels_;
};

} // namespace detail

// Converts frames interleaved frames of in into exactly
// resampled_frames(frames, in_rate, out_rate) frames of out. The rates and
// channels must have passed check_setup for one_shot_format<In, Out>().
template <typename In, typename Out>
void resample(const In *in, uint64_t frames, uint32_t channels, uint32_t in_rate,
              uint32_t out_rate, Out *out) {
    convert::Converter converter(convert::ConverterSetup::keeping_channels(
        in_rate, out_rate, channels, one_shot_format<In, Out>()));
    detail::ArraySource<In> source(in, frames, channels, in_rate);
    detail::ArraySink<Out> sink(out, converter.timing().length(frames), channels);
    convert::run_pipeline(source, converter, sink, convert::PipelineSettings{});
    sink.commit();
}

// The one-shot conversion kept within bound_ms of the nominal timeline
// instead. Its length comes out of the conversion: the trims' glides decide
// it, within the bound of round(frames x out / in). Set up first, so that a
// bound too tight for the pair is refused (std::invalid_argument) before any
// work.
template <typename In, typename Out> class NominalOneShot {
  public:
    NominalOneShot(uint32_t channels, uint32_t in_rate, uint32_t out_rate, double bound_ms)
        : converter_(convert::ConverterSetup::keeping_channels(in_rate, out_rate, channels,
                                                               one_shot_format<In, Out>())) {
        try {
            settings_.nominal.emplace(converter_, bound_ms);
        } catch (const convert::ConvertError &error) {
            throw std::invalid_argument(error.what());
        }
    }

    // Converts frames interleaved frames of in; runs once.
    std::vector<Out> run(const In *in, uint64_t frames) {
        const convert::ConverterSetup &setup = converter_.setup();
        std::vector<Out> out;
        out.reserve((converter_.timing().length(frames) + 64) * setup.in_channels);
        detail::ArraySource<In> source(in, frames, setup.in_channels, setup.in_rate);
        detail::VectorSink<Out> sink(out, setup.in_channels);
        convert::run_pipeline(source, converter_, sink, settings_);
        return out;
    }

  private:
    convert::Converter converter_;
    convert::PipelineSettings settings_;
};

} // namespace binding
