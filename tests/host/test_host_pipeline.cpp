// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The host layer's whole-signal pipeline gives the same samples however its
// source and sink take them: 16-bit samples straight or widened to 32 bits,
// input read ahead in large blocks or, from a source that streams, a block at
// a time, with and without glides and the nominal timeline. Without glides
// the result is also worked out through the C interface directly: the whole
// input and then silence through Zelvor_Process, the leading hist_need
// frames dropped and the rest cut to round(frames x out / in).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/converter.h"
#include "host/pipeline.h"
#include "host/rate_chain.h"
#include "host/stage_source.h"
#include "roduvivir32.h"
#include "roduvivir32_instance.h"

namespace {

// Integer samples of the input's width, from memory. A source that streams
// records the largest read it was asked for; a narrow one offers only
// read(), so 16-bit samples go through the widening default.
class MemorySource final : public host::AudioSource {
  public:
    MemorySource(const std::vector<int32_t> &samples, uint32_t channels, uint32_t rate,
                 host::SampleKind kind, bool streams, bool narrow)
        : samples_(samples), channels_(channels), rate_(rate), kind_(kind), streams_(streams),
          narrow_(narrow) {}

    uint32_t rate() const override { return rate_; }
    uint32_t channels() const override { return channels_; }
    host::SampleKind kind() const override { return kind_; }
    std::optional<uint64_t> frames() const override { return samples_.size() / channels_; }
    bool streams() const override { return streams_; }

    size_t read(int32_t *dst, size_t max_frames) override {
        const size_t frames = take(max_frames);
        std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(next_ * channels_),
                    frames * channels_, dst);
        next_ += frames;
        return frames;
    }
    size_t read_16bit(int16_t *dst, size_t max_frames) override {
        if (narrow_)
            return AudioSource::read_16bit(dst, max_frames);
        const size_t frames = take(max_frames);
        for (size_t i = 0; i < frames * channels_; ++i)
            dst[i] = static_cast<int16_t>(samples_[next_ * channels_ + i]);
        next_ += frames;
        return frames;
    }

    size_t largest_read() const { return largest_; }

  private:
    size_t take(size_t max_frames) {
        largest_ = std::max(largest_, max_frames);
        return std::min(max_frames, samples_.size() / channels_ - next_);
    }

    const std::vector<int32_t> &samples_;
    uint32_t channels_, rate_;
    host::SampleKind kind_;
    bool streams_, narrow_;
    size_t next_ = 0, largest_ = 0;
};

// Full-scale samples as they come; a wide sink takes 16-bit ones only
// through the widening default.
class MemorySink final : public host::AudioSink {
  public:
    MemorySink(uint32_t channels, bool wide) : channels_(channels), wide_(wide) {}
    uint32_t channels() const override { return channels_; }
    void write(const int32_t *samples, size_t frames) override {
        full_scale.insert(full_scale.end(), samples, samples + frames * channels_);
    }
    void write_16bit(const int16_t *samples, size_t frames) override {
        if (wide_) {
            AudioSink::write_16bit(samples, frames);
            return;
        }
        for (size_t i = 0; i < frames * channels_; ++i)
            full_scale.push_back(int32_t{samples[i]} * 65536);
    }
    std::vector<int32_t> full_scale;

  private:
    uint32_t channels_;
    bool wide_;
};

struct Conversion {
    const char *what;
    uint32_t in_rate, out_rate, channels, pcm_format;
    std::vector<host::GlidePoint> glides;
    bool nominal = false;
};

host::SampleKind kind_of(uint32_t pcm_format) {
    return pcm_format <= ZELVOR_PCM_S16_TO_S32 ? host::SampleKind::int16 : host::SampleKind::int32;
}

// Noise of the format's input width, long enough for several of the
// pipeline's large reads.
std::vector<int32_t> noise(size_t frames, uint32_t channels, uint32_t pcm_format) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int32_t> sixteen(-32768, 32767);
    std::vector<int32_t> x(frames * channels);
    for (auto &s : x)
        s = pcm_format <= ZELVOR_PCM_S16_TO_S32 ? sixteen(rng)
                                                : static_cast<int32_t>(rng());
    return x;
}

std::vector<int32_t> run(const Conversion &c, const std::vector<int32_t> &input, bool streams,
                         bool narrow_source, bool wide_sink, size_t *largest_read = nullptr) {
    host::Converter converter({c.in_rate, c.out_rate, c.channels, c.channels, c.pcm_format});
    host::PipelineSettings settings;
    settings.glides = c.glides;
    if (c.nominal)
        settings.nominal.emplace(converter, 1.0);
    MemorySource source(input, c.channels, c.in_rate, kind_of(c.pcm_format), streams,
                        narrow_source);
    MemorySink sink(c.channels, wide_sink);
    host::run_pipeline(source, converter, sink, settings);
    if (largest_read != nullptr)
        *largest_read = source.largest_read();
    return sink.full_scale;
}

// The C interface alone, for a pair without glides whose timing is plain:
// the table path, where the lead is hist_need and the length
// round(frames x out / in) exactly.
std::vector<int32_t> direct(const Conversion &c, const std::vector<int32_t> &input) {
    const Zelvor_Param param{c.in_rate, c.channels, c.out_rate, c.channels, c.pcm_format};
    const bool multi = c.channels > 2;
    uint32_t size = 0, scratch_size = 0;
    (multi ? Zelvor_MultiChannel_GetBufferSize : Zelvor_GetBufferSize)(&size, &scratch_size,
                                                                        &param);
    std::vector<uint64_t> work(size / 8 + 1), scratch(scratch_size / 8 + 1);
    void *handle = nullptr;
    EXPECT_EQ((multi ? Zelvor_MultiChannel_Open : Zelvor_Open)(&handle, work.data(), &param), 0);
    const Zelvor_Instance *first =
        multi ? Zelvor_MultiChannel_Instance(static_cast<Zelvor_MultiInstance *>(handle), 0)
              : static_cast<Zelvor_Instance *>(handle);
    const uint32_t lead = first->hist_need;
    const size_t in_frames = input.size() / c.channels;
    const size_t length = (2 * in_frames * c.out_rate + c.in_rate) / (2 * c.in_rate);
    const bool in16 = c.pcm_format <= ZELVOR_PCM_S16_TO_S32, out16 = c.pcm_format == 0;
    std::vector<int32_t> out;
    std::vector<unsigned char> in_block(1024 * c.channels * 4), out_block(4096 * c.channels * 4);
    for (size_t at = 0; out.size() < (lead + length) * c.channels;) {
        const size_t frames = 1024;
        for (size_t i = 0; i < frames * c.channels; ++i) {
            const size_t k = at * c.channels + i;
            const int32_t s = k < input.size() ? input[k] : 0;
            if (in16)
                reinterpret_cast<int16_t *>(in_block.data())[i] = static_cast<int16_t>(s);
            else
                reinterpret_cast<int32_t *>(in_block.data())[i] = s;
        }
        uint32_t in_bytes = static_cast<uint32_t>(frames * c.channels * (in16 ? 2 : 4));
        uint32_t out_bytes = static_cast<uint32_t>(out_block.size());
        const int32_t used = (multi ? Zelvor_MultiChannel_Process : Zelvor_Process)(
            handle, scratch.data(), in_block.data(), &in_bytes, out_block.data(), &out_bytes);
        EXPECT_EQ(used, static_cast<int32_t>(frames * c.channels * (in16 ? 2 : 4)));
        for (size_t i = 0; i < out_bytes / (out16 ? 2 : 4); ++i)
            out.push_back(out16 ? int32_t{reinterpret_cast<int16_t *>(out_block.data())[i]} * 65536
                                : reinterpret_cast<int32_t *>(out_block.data())[i]);
        at += frames;
    }
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lead * c.channels));
    out.resize(length * c.channels);
    return out;
}

const std::vector<Conversion> &conversions() {
    static const std::vector<Conversion> list = {
        {"table, stereo, 16-bit", 44100, 48000, 2, ZELVOR_PCM_S16, {}},
        {"table down, mono, 16-bit", 48000, 44100, 1, ZELVOR_PCM_S16, {}},
        {"table, stereo, 16 to 32-bit", 44100, 48000, 2, ZELVOR_PCM_S16_TO_S32, {}},
        {"table, five channels, 32-bit", 48000, 16000, 5, ZELVOR_PCM_S32, {}},
        {"arbitrary, stereo, 16-bit", 44100, 47952, 2, ZELVOR_PCM_S16, {}},
        {"equal rates, mono, 16-bit", 48000, 48000, 1, ZELVOR_PCM_S16, {}},
        {"glides, stereo, 16-bit", 44100, 48000, 2, ZELVOR_PCM_S16,
         {{17000, 47000, {}, {}}, {33001, 44100, {}, {}}, {49999, 48000, {}, {}}}},
        {"glides, mono, 32-bit", 48000, 44100, 1, ZELVOR_PCM_S32, {{16385, 44100, {}, {}}}},
        {"nominal timeline, stereo, 16-bit", 48000, 44056, 2, ZELVOR_PCM_S16, {}, true},
    };
    return list;
}

TEST(HostPipeline, EverySourceAndSinkGivesTheSameSamples) {
    for (const Conversion &c : conversions()) {
        SCOPED_TRACE(c.what);
        const std::vector<int32_t> input = noise(60000, c.channels, c.pcm_format);
        const std::vector<int32_t> plain = run(c, input, false, false, false);
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(run(c, input, true, false, false), plain) << "streaming source";
        EXPECT_EQ(run(c, input, false, true, false), plain) << "source widening 16-bit samples";
        EXPECT_EQ(run(c, input, false, false, true), plain) << "sink widening 16-bit samples";
        EXPECT_EQ(run(c, input, true, true, true), plain) << "all of them";
    }
}

TEST(HostPipeline, TablePathsMatchTheInterfaceDriven) {
    for (const Conversion &c : conversions()) {
        if (!c.glides.empty() || c.nominal || !CheckTableRelation(c.in_rate, c.out_rate) ||
            c.in_rate == c.out_rate)
            continue;
        SCOPED_TRACE(c.what);
        const std::vector<int32_t> input = noise(60000, c.channels, c.pcm_format);
        EXPECT_EQ(run(c, input, false, false, false), direct(c, input));
    }
}

// Input that arrives while it is read is taken no further ahead than the
// library converts it, one history's worth at a time.
TEST(HostPipeline, StreamingSourceIsReadABlockAtATime) {
    const Conversion &c = conversions().front();
    const std::vector<int32_t> input = noise(60000, c.channels, c.pcm_format);
    size_t largest = 0;
    run(c, input, true, false, false, &largest);
    EXPECT_LE(largest, 1024u);
}

} // namespace

// Pairs beyond one instance's reach go through two: the first stage's aligned
// and drained output, at 32 bits, is the second's input. Worked out here as
// two conversions through the C interface, one after the other.
TEST(HostPipeline, PairsBeyondReachRunAsTheChainOfTwoConversions) {
    struct Pair {
        uint32_t in_rate, out_rate;
    };
    for (const Pair p : {Pair{192000, 11025}, Pair{352800, 11025}, Pair{384000, 22050},
                         Pair{384000, 8000}}) {
        for (const uint32_t pcm_format : {ZELVOR_PCM_S16, ZELVOR_PCM_S32}) {
            SCOPED_TRACE(std::to_string(p.in_rate) + " to " + std::to_string(p.out_rate) +
                         ", format " + std::to_string(pcm_format));
            const host::SampleKind kind = kind_of(pcm_format);
            ASSERT_FALSE(host::converts(p.in_rate, p.out_rate, pcm_format));
            const auto chain = host::plan_rate_chain(p.in_rate, p.out_rate, kind);
            ASSERT_TRUE(chain);
            // Both stages served by the filter tables, the intermediate at 32
            // bits.
            EXPECT_NE(CheckTableRelation(p.in_rate, chain->mid_rate), 0);
            EXPECT_NE(CheckTableRelation(chain->mid_rate, p.out_rate), 0);
            EXPECT_EQ(chain->first_format, pcm_format == ZELVOR_PCM_S16 ? ZELVOR_PCM_S16_TO_S32
                                                                        : ZELVOR_PCM_S32);
            EXPECT_EQ(chain->second_format, ZELVOR_PCM_S32);

            const std::vector<int32_t> input = noise(9001, 2, pcm_format);
            MemorySource source(input, 2, p.in_rate, kind, false, false);
            host::StageSource first(source, *chain);
            host::Converter second({chain->mid_rate, p.out_rate, 2, 2, chain->second_format});
            MemorySink sink(2, true);
            host::run_pipeline(first, second, sink, {});

            const std::vector<int32_t> mid =
                direct({"first", p.in_rate, chain->mid_rate, 2, chain->first_format, {}}, input);
            const std::vector<int32_t> want =
                direct({"second", chain->mid_rate, p.out_rate, 2, ZELVOR_PCM_S32, {}}, mid);
            EXPECT_EQ(first.frames(), mid.size() / 2);
            ASSERT_EQ(sink.full_scale.size(), want.size());
            EXPECT_TRUE(sink.full_scale == want);
        }
    }
    // Each stage converts at most 30:1 down (50:1 up): 2500:1 has no chain.
    EXPECT_FALSE(host::plan_rate_chain(2500000, 1000, host::SampleKind::int16));
}
