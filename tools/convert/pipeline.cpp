/*
 * Drives a whole conversion: takes blocks from the source, passes them through the converter and
 * writes the result to the sink. run() picks how many frames to take next and changes the input
 * rate between blocks, feed() packs and converts them, and emit() drops the leading frames and
 * cuts the end. Once the input ends, run() goes on with silence until the output reaches its
 * aligned length, unless raw output was asked for. The counters consumed_, written_ and lead_left_
 * tie the three together.
 */
#include "pipeline.h"

#include <algorithm>
#include <cstring>

#include "error.h"
#include "progress.h"

namespace convert {

namespace {

// Input frames per library call: one history's worth.
constexpr size_t block_frames = 1024;

// One object serves one run, since run() leaves its counters where they ended. The source,
// converter, sink and settings are held by reference and must outlive it.
class Pipeline {
  public:
    Pipeline(AudioSource &source, Converter &converter, AudioSink &sink,
             const PipelineSettings &settings)
        : source_(source), converter_(converter), sink_(sink), settings_(settings),
          setup_(converter.setup()), progress_(settings.progress, source.frames(), source.rate()),
          start_(converter.timing()), glides_(settings.glides), nominal_(settings.nominal) {
        // Each glide's timing, from the library at its rate, for the length.
        for (auto &glide : glides_)
            glide.at = converter.timing_at(glide.rate);
        // The lowest input rate gives the most output per input frame, so it sizes the buffers.
        // From 44100 to 48000 Hz without glides the room is 1024 * 48000 / 44100 = 1114, plus
        // 2048, or 3162 frames.
        uint32_t slowest_in = setup_.in_rate;
        for (const auto &glide : glides_)
            slowest_in = std::min(slowest_in, glide.rate);
        if (nominal_ && nominal_->trim_rate() != 0)
            slowest_in = std::min(slowest_in, nominal_->trim_rate());
        // Room for a whole block's output at the slowest input rate, plus
        // the leading zero frames, which the 16-bit driver writes unasked.
        out_room_ = block_frames * setup_.out_rate / slowest_in + 2 * block_frames;
        samples_.resize(block_frames * setup_.in_channels);
        in_bytes_.resize(block_frames * converter.in_frame_bytes());
        out_bytes_.resize(out_room_ * converter.out_frame_bytes());
        full_scale_.resize(out_room_ * setup_.out_channels);
        lead_left_ = settings.raw ? 0 : start_.lead();
        result_.timing = start_;
        result_.lead_removed = lead_left_;
    }

    PipelineResult run() {
        size_t next_glide = 0;
        bool input_done = false;
        uint64_t silence_limit = 0;
        for (;;) {
            size_t want = block_frames;
            // Start each glide when the filter's read position reaches its
            // point, and otherwise feed no further than that point. The
            // nominal timeline's trims join the list one at a time.
            while (next_glide < glides_.size() || next_trim()) {
                // The reference is taken anew on each round, because next_trim() may grow the
                // vector and move its elements.
                GlidePoint &glide = glides_[next_glide];
                // During the drain a glide inside the input may still come due, so only those at
                // or past its end are given up.
                if (input_done && glide.frame >= result_.frames_in)
                    break; // beyond the input: never reached
                const uint64_t position = consumed_ - converter_.position_lag();
                if (position >= glide.frame) {
                    // The old ratio has to be read before the new rate is set.
                    glide.from = converter_.timing().ratio_q25;
                    converter_.set_input_rate(glide.rate);
                    ++next_glide;
                    if (nominal_) {
                        nominal_->started(glide, *glide.from);
                        ++result_.trims;
                    }
                    continue;
                }
                // Here position is below glide.frame, so want stays at least 1; a request for no
                // frames would look like the end of the input. At position 4608 with a glide at
                // 5000, want becomes 392.
                want = static_cast<size_t>(std::min<uint64_t>(want, glide.frame - position));
                break;
            }
            size_t frames = 0;
            if (!input_done) {
                frames = source_.read(samples_.data(), want);
                if (frames == 0) {
                    input_done = true;
                    // consumed_ also counts the silence fed from here on, so the input's length is
                    // saved now.
                    result_.frames_in = consumed_;
                    if (settings_.raw)
                        break;
                    target_ = aligned_length(consumed_, start_, glides_);
                    // The limit covers the output still owed plus the leading frames still to be
                    // dropped. The inner min keeps the unsigned subtraction from wrapping if more
                    // than target_ has been written.
                    silence_limit = drain_limit(target_ - std::min(target_, written_) + lead_left_,
                                                start_, glides_);
                    continue;
                }
            } else {
                if (written_ >= target_)
                    break;
                if (result_.silence_fed >= silence_limit)
                    throw failure("the library stopped producing output while draining (internal "
                                  "error)");
                frames = want;
                std::fill_n(samples_.begin(), frames * setup_.in_channels, 0);
                result_.silence_fed += frames;
            }
            feed(frames);
            progress_.update(consumed_);
        }
        progress_.finish();
        for (; !nominal_ && next_glide < glides_.size(); ++next_glide)
            result_.notes.push_back("the glide to " + std::to_string(glides_[next_glide].rate) +
                                    " Hz was not applied: the input ended before its time");
        result_.frames_out = written_;
        result_.seconds = progress_.elapsed_seconds();
        return result_;
    }

  private:
    // Adds the nominal timeline's next trim to the glides, if there is one.
    bool next_trim() {
        const auto trim = nominal_ ? nominal_->next() : std::nullopt;
        if (trim)
            glides_.push_back(*trim);
        return trim.has_value();
    }

    // Packs the samples into the library's input layout and converts them.
    void feed(size_t frames) {
        const size_t count = frames * setup_.in_channels;
        if (input_sample_bytes(setup_.pcm_format) == 2) {
            auto *packed = reinterpret_cast<int16_t *>(in_bytes_.data());
            for (size_t i = 0; i < count; ++i)
                packed[i] = static_cast<int16_t>(samples_[i]);
        } else {
            std::memcpy(in_bytes_.data(), samples_.data(), count * sizeof(int32_t));
        }
        size_t done = 0;
        // The converter may take fewer frames than offered. Each step fills out_bytes_ from its
        // start again, so its output has to be emitted before the next call.
        while (done < frames) {
            const auto step =
                converter_.process(in_bytes_.data() + done * converter_.in_frame_bytes(),
                                   frames - done, out_bytes_.data(), out_room_);
            if (step.consumed == 0 && step.produced == 0)
                throw failure("the library stopped consuming input (internal error)");
            emit(step.produced);
            done += step.consumed;
            consumed_ += step.consumed;
        }
    }

    // Drops the leading frames still due, caps the output at its aligned
    // length once that is known, and writes the rest as full-scale samples.
    void emit(size_t frames) {
        // With 100 leading frames due and 60 arriving, all 60 go and 40 stay due; of the next 60,
        // 40 go and 20 are kept.
        const size_t skip = std::min<uint64_t>(frames, lead_left_);
        lead_left_ -= static_cast<uint32_t>(skip);
        size_t keep = frames - skip;
        if (!settings_.raw && target_ != unknown)
            keep = static_cast<size_t>(
                std::min<uint64_t>(keep, target_ - std::min(target_, written_)));
        if (keep == 0)
            return;
        const size_t channels = setup_.out_channels;
        const size_t first = skip * channels, count = keep * channels;
        if (output_sample_bytes(setup_.pcm_format) == 2) {
            const auto *out = reinterpret_cast<const int16_t *>(out_bytes_.data());
            // Multiplying by 65536 moves 16-bit samples to the top of the 32-bit range: -32768
            // becomes -2147483648.
            for (size_t i = 0; i < count; ++i)
                full_scale_[i] = int32_t{out[first + i]} * 65536;
        } else {
            std::memcpy(full_scale_.data(), out_bytes_.data() + first * sizeof(int32_t),
                        count * sizeof(int32_t));
        }
        sink_.write(full_scale_.data(), keep);
        written_ += keep;
    }

    static constexpr uint64_t unknown = UINT64_MAX;

    AudioSource &source_;
    Converter &converter_;
    AudioSink &sink_;
    const PipelineSettings &settings_;
    const ConverterSetup setup_;
    Progress progress_;
    // Glides change the converter's rate, while the length and drain computations need the timing
    // it began with.
    const Timing start_; // the library's timing at the start
    // A private copy, since run() records the old ratio in each glide it starts and next_trim()
    // appends to the list.
    std::vector<GlidePoint> glides_;
    std::optional<NominalTimeline> nominal_;
    size_t out_room_ = 0;
    std::vector<int32_t> samples_;
    std::vector<unsigned char> in_bytes_;
    std::vector<unsigned char> out_bytes_;
    std::vector<int32_t> full_scale_;
    uint32_t lead_left_ = 0;
    uint64_t consumed_ = 0;
    uint64_t written_ = 0;
    // Stays unknown while input is being read, and throughout for raw output, which switches off
    // the cap in emit().
    uint64_t target_ = unknown;
    PipelineResult result_;
};

} // namespace

PipelineResult run_pipeline(AudioSource &source, Converter &converter, AudioSink &sink,
                            const PipelineSettings &settings) {
    return Pipeline(source, converter, sink, settings).run();
}

} // namespace convert
