#include "stream.h"

#include <algorithm>
#include <stdexcept>

#include "setup_checks.h"

namespace host {

namespace {

// Input frames per library call, so that the byte counts stay far inside 32
// bits; the output room is sized to take all of their output at once.
constexpr size_t chunk_frames = 1 << 16;
constexpr size_t silence_frames = 1024;

} // namespace

Stream::Stream(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format)
    : converter_(converter_setup(in_rate, out_rate, channels, pcm_format)), in_rate_(in_rate),
      slowest_in_(in_rate), start_(converter_.timing()) {}

void Stream::feed(const void *in, size_t frames) {
    const auto *bytes = static_cast<const unsigned char *>(in);
    const size_t in_frame = converter_.in_frame_bytes(), out_frame = converter_.out_frame_bytes();
    size_t done = 0;
    while (done < frames) {
        const size_t offered = std::min(frames - done, chunk_frames);
        // Room for the chunk at the slowest input rate seen, the leading
        // zero frames and what the history still holds.
        const size_t room = offered * out_rate() / slowest_in_ + 4096;
        const size_t had = raw_.size();
        raw_.resize(had + room * out_frame);
        const auto step =
            converter_.process(bytes + done * in_frame, offered, raw_.data() + had, room);
        raw_.resize(had + step.produced * out_frame);
        if (step.consumed == 0 && step.produced == 0)
            throw std::runtime_error("the library stopped consuming input (internal error)");
        done += step.consumed;
        frames_out_ += step.produced;
    }
}

void Stream::feed_silence(uint64_t output_wanted) {
    const uint64_t limit = drain_limit(output_wanted, start_, glides_);
    const std::vector<unsigned char> silence(silence_frames * converter_.in_frame_bytes());
    uint64_t fed = 0;
    while (raw_.size() / converter_.out_frame_bytes() < output_wanted) {
        if (fed >= limit)
            throw std::runtime_error("the library stopped producing output while draining "
                                     "(internal error)");
        feed(silence.data(), silence_frames);
        fed += silence_frames;
    }
}

void Stream::process_raw(const void *in, size_t frames) {
    raw_.clear();
    feed(in, frames);
    frames_in_ += frames;
}

void Stream::flush_raw() {
    raw_.clear();
    if (frames_in_ == 0)
        return;
    const uint64_t target = latency() + aligned_length(frames_in_, start_, glides_);
    const uint64_t owed = target - std::min(target, frames_out_);
    feed_silence(owed);
    raw_.resize(static_cast<size_t>(owed) * converter_.out_frame_bytes());
    reset();
}

void Stream::set_input_rate(uint32_t rate) {
    if (rate == in_rate_)
        return; // the library changes nothing, not even a glide under way
    const uint32_t from = converter_.timing().ratio_q25;
    converter_.set_input_rate(rate);
    // The glide starts where the filter reads now, as in the converter.
    glides_.push_back(
        {frames_in_ - converter_.position_lag(), rate, converter_.timing_at(rate), from});
    in_rate_ = rate;
    slowest_in_ = std::min(slowest_in_, rate);
}

void Stream::reset() {
    converter_.reset();
    glides_.clear();
    frames_in_ = 0;
    frames_out_ = 0;
    start_ = converter_.timing();
}

} // namespace host
