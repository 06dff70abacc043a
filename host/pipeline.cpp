// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "pipeline.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "failure.h"
#include "progress.h"
#include "roduvivir32_instance.h"

namespace host {

namespace {

// Input frames per library call: one history's worth.
constexpr size_t block_frames = ZELVOR_HISTORY_FRAMES;
// Frames per read from the source and per write to the sink: files take
// large blocks far more cheaply than many small ones.
constexpr size_t transfer_frames = 16 * block_frames;

// Samples in the library's layouts: 16-bit ones come from the source and go
// to the sink as they are, 32-bit ones as full-scale integers.
size_t read_samples(AudioSource &source, int16_t *dst, size_t frames) {
    return source.read_16bit(dst, frames);
}
size_t read_samples(AudioSource &source, int32_t *dst, size_t frames) {
    return source.read(dst, frames);
}
void write_samples(AudioSink &sink, const int16_t *samples, size_t frames) {
    sink.write_16bit(samples, frames);
}
void write_samples(AudioSink &sink, const int32_t *samples, size_t frames) {
    sink.write(samples, frames);
}

// The input, handed on in pieces as long as asked for (shorter only where
// the input ends), so that the library is called exactly as if each piece
// had been read on its own. It is read in large blocks, or, from a source
// that streams, a piece at a time.
template <typename In> class ReadAhead {
  public:
    ReadAhead(AudioSource &source, uint32_t channels)
        : source_(source), channels_(channels),
          capacity_(source.streams() ? block_frames : transfer_frames),
          samples_(capacity_ * channels) {}

    // Up to want (at most a block) frames at *at; 0 at the end.
    size_t next(size_t want, const In **at) {
        if (end_ - begin_ < want && !ended_)
            refill(want);
        const size_t frames = std::min(want, end_ - begin_);
        *at = samples_.data() + begin_ * channels_;
        begin_ += frames;
        return frames;
    }

  private:
    void refill(size_t want) {
        std::copy(samples_.begin() + static_cast<std::ptrdiff_t>(begin_ * channels_),
                  samples_.begin() + static_cast<std::ptrdiff_t>(end_ * channels_),
                  samples_.begin());
        end_ -= begin_;
        begin_ = 0;
        while (end_ < want && !ended_) {
            const size_t ask = source_.streams() ? want - end_ : capacity_ - end_;
            const size_t got = read_samples(source_, samples_.data() + end_ * channels_, ask);
            ended_ = got == 0;
            end_ += got;
        }
    }

    AudioSource &source_;
    uint32_t channels_;
    size_t capacity_;
    std::vector<In> samples_;
    size_t begin_ = 0, end_ = 0; // frames read but not yet handed on
    bool ended_ = false;
};

// In and Out: the library's input and output sample types for the format.
template <typename In, typename Out> class Pipeline {
  public:
    Pipeline(AudioSource &source, Converter &converter, AudioSink &sink,
             const PipelineSettings &settings)
        : converter_(converter), sink_(sink), settings_(settings), setup_(converter.setup()),
          input_(source, setup_.in_channels), streams_(source.streams()),
          progress_(settings.progress, source.frames(), source.rate()),
          start_(converter.timing()), glides_(settings.glides), nominal_(settings.nominal),
          silence_(block_frames * setup_.in_channels) {
        // Each glide's timing, from the library at its rate, for the length.
        for (auto &glide : glides_)
            glide.at = converter.timing_at(glide.rate);
        uint32_t slowest_in = setup_.in_rate;
        for (const auto &glide : glides_)
            slowest_in = std::min(slowest_in, glide.rate);
        if (nominal_ && nominal_->trim_rate() != 0)
            slowest_in = std::min(slowest_in, nominal_->trim_rate());
        // Room for a whole block's output at the slowest input rate, plus
        // the leading zero frames, which the 16-bit driver writes unasked.
        out_room_ = block_frames * setup_.out_rate / slowest_in + 2 * block_frames;
        // The library writes behind what waits for the sink, which takes it
        // once a transfer's worth has gathered.
        pending_.resize((transfer_frames + out_room_) * setup_.out_channels);
        lead_left_ = settings.raw ? 0 : start_.lead();
        result_.timing = start_;
        result_.lead_removed = lead_left_;
    }

    PipelineResult run() {
        for (;;) {
            const size_t want = start_due_glides();
            if (!input_done_) {
                const In *block = nullptr;
                const size_t frames = input_.next(want, &block);
                if (frames == 0) {
                    end_of_input();
                    if (settings_.raw)
                        break;
                    continue;
                }
                feed(block, frames);
                if (streams_)
                    hand_on();
            } else {
                if (written_ >= target_)
                    break;
                if (result_.silence_fed >= silence_limit_)
                    throw failure("the library stopped producing output while draining (internal "
                                  "error)");
                result_.silence_fed += want;
                feed(silence_.data(), want);
            }
            progress_.update(consumed_);
            if (settings_.on_progress)
                settings_.on_progress(consumed_);
        }
        hand_on();
        progress_.finish();
        for (; !nominal_ && next_glide_ < glides_.size(); ++next_glide_)
            result_.notes.push_back("the glide to " + std::to_string(glides_[next_glide_].rate) +
                                    " Hz was not applied: the input ended before its time");
        result_.frames_out = written_;
        result_.seconds = progress_.elapsed_seconds();
        result_.progress_shown = progress_.shown();
        return result_;
    }

  private:
    // Starts each glide when the filter's read position reaches its point;
    // returns how far to feed before the next one (at most a block). The
    // nominal timeline's trims join the list one at a time.
    size_t start_due_glides() {
        size_t want = block_frames;
        while (next_glide_ < glides_.size() || next_trim()) {
            GlidePoint &glide = glides_[next_glide_];
            if (input_done_ && glide.frame >= result_.frames_in)
                break; // beyond the input: never reached
            const uint64_t position = consumed_ - converter_.position_lag();
            if (position >= glide.frame) {
                glide.from = converter_.timing().ratio_q25;
                converter_.set_input_rate(glide.rate);
                ++next_glide_;
                if (nominal_) {
                    nominal_->started(glide, *glide.from);
                    ++result_.trims;
                }
                continue;
            }
            want = static_cast<size_t>(std::min<uint64_t>(want, glide.frame - position));
            break;
        }
        return want;
    }

    // Adds the nominal timeline's next trim to the glides, if there is one.
    bool next_trim() {
        const auto trim = nominal_ ? nominal_->next() : std::nullopt;
        if (trim)
            glides_.push_back(*trim);
        return trim.has_value();
    }

    // The input is all read: the output's aligned length is known now, and
    // how much silence surely drains the tail.
    void end_of_input() {
        input_done_ = true;
        result_.frames_in = consumed_;
        if (settings_.raw)
            return;
        target_ = aligned_length(consumed_, start_, glides_);
        silence_limit_ =
            drain_limit(target_ - std::min(target_, written_) + lead_left_, start_, glides_);
    }

    // Converts frames frames of input.
    void feed(const In *in, size_t frames) {
        size_t done = 0;
        while (done < frames) {
            if (pending_frames_ > transfer_frames)
                hand_on();
            Out *out = pending_.data() + pending_frames_ * setup_.out_channels;
            const auto step = converter_.process(in + done * setup_.in_channels, frames - done,
                                                 out, out_room_);
            if (step.consumed == 0 && step.produced == 0)
                throw failure("the library stopped consuming input (internal error)");
            keep(out, step.produced);
            done += step.consumed;
            consumed_ += step.consumed;
        }
    }

    // Of frames new output frames at out: drops the leading frames still
    // due, caps the output at its aligned length once that is known, and
    // keeps the rest for the sink.
    void keep(Out *out, size_t frames) {
        const size_t skip = std::min<uint64_t>(frames, lead_left_);
        lead_left_ -= static_cast<uint32_t>(skip);
        size_t kept = frames - skip;
        if (!settings_.raw && target_ != unknown)
            kept = static_cast<size_t>(
                std::min<uint64_t>(kept, target_ - std::min(target_, written_)));
        if (kept == 0)
            return;
        const size_t channels = setup_.out_channels;
        if (skip > 0)
            std::memmove(out, out + skip * channels, kept * channels * sizeof(Out));
        pending_frames_ += kept;
        written_ += kept;
    }

    // Hands the output kept so far to the sink.
    void hand_on() {
        if (pending_frames_ > 0)
            write_samples(sink_, pending_.data(), pending_frames_);
        pending_frames_ = 0;
    }

    static constexpr uint64_t unknown = UINT64_MAX;

    Converter &converter_;
    AudioSink &sink_;
    const PipelineSettings &settings_;
    const ConverterSetup setup_;
    ReadAhead<In> input_;
    const bool streams_; // the output goes on after each block of input
    Progress progress_;
    const Timing start_; // the library's timing at the start
    std::vector<GlidePoint> glides_;
    size_t next_glide_ = 0;
    std::optional<NominalTimeline> nominal_;
    size_t out_room_ = 0;
    const std::vector<In> silence_;
    std::vector<Out> pending_; // output kept for the sink, then room for one call's
    size_t pending_frames_ = 0;
    bool input_done_ = false;
    uint64_t silence_limit_ = 0;
    uint32_t lead_left_ = 0;
    uint64_t consumed_ = 0;
    uint64_t written_ = 0;
    uint64_t target_ = unknown;
    PipelineResult result_;
};

template <typename In, typename Out>
PipelineResult run_typed(AudioSource &source, Converter &converter, AudioSink &sink,
                         const PipelineSettings &settings) {
    return Pipeline<In, Out>(source, converter, sink, settings).run();
}

} // namespace

PipelineResult run_pipeline(AudioSource &source, Converter &converter, AudioSink &sink,
                            const PipelineSettings &settings) {
    const uint32_t format = converter.setup().pcm_format;
    if (input_sample_bytes(format) == 4)
        return run_typed<int32_t, int32_t>(source, converter, sink, settings);
    if (output_sample_bytes(format) == 4)
        return run_typed<int16_t, int32_t>(source, converter, sink, settings);
    return run_typed<int16_t, int16_t>(source, converter, sink, settings);
}

} // namespace host
