// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// roduvivir32resample through real GStreamer (GstHarness), loaded from the
// build folder: the bytes are the library's own, called directly here, after
// the lead worked by hand and drained to the aligned length; timestamps join
// up; FLUSH, DISCONT and gaps start anew; a new input rate glides without a
// click and keeps the timeline; refusals carry the library's reason.
#include <glib/gstdio.h>
#include <gst/audio/audio.h>
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "host/one_shot.h"
#include "library_reference.h"

namespace {

using reference::Bytes;

const char *name_of(GstAudioFormat format) {
    return gst_audio_format_to_string(format);
}
const char *s16() {
    return name_of(GST_AUDIO_FORMAT_S16);
}
const char *s24_32() {
    return name_of(GST_AUDIO_FORMAT_S24_32);
}
const char *s32() {
    return name_of(GST_AUDIO_FORMAT_S32);
}
const char *f32() {
    return name_of(GST_AUDIO_FORMAT_F32);
}
const char *f64() {
    return name_of(GST_AUDIO_FORMAT_F64);
}

std::string caps_of(const char *format, uint32_t rate, uint32_t channels) {
    std::string caps = std::string("audio/x-raw,layout=interleaved,format=") + format;
    if (rate)
        caps += ",rate=" + std::to_string(rate);
    if (channels)
        caps += ",channels=" + std::to_string(channels);
    return caps;
}

GstClockTime time_of(uint64_t frames, uint32_t rate) {
    return gst_util_uint64_scale(frames, GST_SECOND, rate);
}

struct Stamp {
    GstClockTime pts, duration;
    uint64_t offset, offset_end, frames;
    bool discont;
};

// The frame counts of the buffers push() makes of count frames.
std::vector<size_t> buffer_sizes(size_t count) {
    static constexpr size_t sizes[] = {441, 1, 1000, 37, 4096, 7, 333};
    std::vector<size_t> out;
    for (size_t done = 0, i = 0; done < count; ++i) {
        out.push_back(std::min(sizes[i % std::size(sizes)], count - done));
        done += out.back();
    }
    return out;
}

// One element in a harness, with a bus of its own for its errors.
class Element {
  public:
    Element(const std::string &in_caps, const std::string &out_caps)
        : h_(gst_harness_new("roduvivir32resample")), bus_(gst_bus_new()) {
        gst_element_set_bus(h_->element, bus_);
        gst_harness_set_sink_caps_str(h_, out_caps.c_str());
        if (!in_caps.empty())
            gst_harness_set_src_caps_str(h_, in_caps.c_str());
    }
    ~Element() {
        gst_element_set_bus(h_->element, nullptr);
        gst_harness_teardown(h_);
        gst_object_unref(bus_);
    }
    Element(const Element &) = delete;
    Element &operator=(const Element &) = delete;

    GstHarness *harness() { return h_; }

    // Pushes the frames of input in buffers of buffer_sizes(), stamped from
    // pts on at rate; returns the last flow result.
    GstFlowReturn push(const Bytes &input, size_t frame_bytes, GstClockTime pts, uint32_t rate,
                       bool discont_first = false) {
        GstFlowReturn flow = GST_FLOW_OK;
        size_t done = 0;
        for (const size_t n : buffer_sizes(input.size() / frame_bytes)) {
            GstBuffer *buffer =
                gst_buffer_new_memdup(input.data() + done * frame_bytes, n * frame_bytes);
            GST_BUFFER_PTS(buffer) = pts + time_of(done, rate);
            GST_BUFFER_DURATION(buffer) = time_of(done + n, rate) - time_of(done, rate);
            if (discont_first && done == 0)
                GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
            last_pushed_ = buffer;
            flow = gst_harness_push(h_, buffer);
            done += n;
            if (flow != GST_FLOW_OK)
                break;
        }
        return flow;
    }
    const GstBuffer *last_pushed() const { return last_pushed_; }

    void eos() { gst_harness_push_event(h_, gst_event_new_eos()); }

    // Everything output so far, with the buffers' stamps.
    Bytes pull(size_t frame_bytes, std::vector<Stamp> *stamps = nullptr,
               std::vector<const GstBuffer *> *buffers = nullptr) {
        Bytes data;
        while (GstBuffer *buffer = gst_harness_try_pull(h_)) {
            GstMapInfo map;
            EXPECT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
            data.insert(data.end(), map.data, map.data + map.size);
            if (stamps)
                stamps->push_back({GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer),
                                   GST_BUFFER_OFFSET(buffer), GST_BUFFER_OFFSET_END(buffer),
                                   map.size / frame_bytes,
                                   GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT)});
            if (buffers)
                buffers->push_back(buffer);
            gst_buffer_unmap(buffer, &map);
            gst_buffer_unref(buffer);
        }
        return data;
    }

    // The text of the first error the element posted, or "".
    std::string error() {
        GstMessage *message = gst_bus_pop_filtered(bus_, GST_MESSAGE_ERROR);
        if (!message)
            return "";
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::string text = error ? error->message : "";
        g_clear_error(&error);
        gst_message_unref(message);
        return text;
    }

  private:
    GstHarness *h_;
    GstBus *bus_;
    const GstBuffer *last_pushed_ = nullptr;
};

// Buffers follow one another without a gap, from start, with durations and
// offsets of their sizes at rate.
void expect_continuous(const std::vector<Stamp> &stamps, GstClockTime start, uint32_t rate) {
    ASSERT_FALSE(stamps.empty());
    const uint64_t first_offset = gst_util_uint64_scale(start, rate, GST_SECOND);
    uint64_t frames = 0;
    for (size_t i = 0; i < stamps.size(); ++i) {
        const Stamp &s = stamps[i];
        EXPECT_EQ(s.pts, start + time_of(frames, rate)) << "buffer " << i;
        EXPECT_EQ(s.duration, time_of(frames + s.frames, rate) - time_of(frames, rate))
            << "buffer " << i;
        if (s.offset != GST_BUFFER_OFFSET_NONE) { // passed through as the input had it
            EXPECT_EQ(s.offset, first_offset + frames) << "buffer " << i;
            EXPECT_EQ(s.offset_end, first_offset + frames + s.frames) << "buffer " << i;
        }
        EXPECT_EQ(s.discont, i == 0) << "buffer " << i;
        frames += s.frames;
    }
}

// ---- Conversion --------------------------------------------------------

struct FormatCase {
    const char *(*in)();
    const char *(*out)();
    uint32_t pcm_format;
};
const FormatCase format_cases[] = {
    {s16, s16, ZELVOR_PCM_S16},
    {s16, s32, ZELVOR_PCM_S16_TO_S32},
    {s24_32, s32, ZELVOR_PCM_S24_IN_32},
    {s32, s32, ZELVOR_PCM_S32},
};

struct PairCase {
    uint32_t in_rate, out_rate;
    uint32_t lead; // worked by hand, as in the session's tests
};
// Table upsampling: hist_need 18; table 160:147 downsampling: 19 taps,
// hist_need 20; arbitrary upsampling: hist_need 37 plus round(out / in);
// 48000:32001: Q15 step 49150, hist_need (49150 x 70 >> 16) + 2 = 54, plus 1.
const PairCase pair_cases[] = {
    {44100, 48000, 18},
    {48000, 44100, 20},
    {44100, 47952, 38},
    {48000, 32001, 55},
};

TEST(Element, ConvertsAsTheLibraryInEveryFormatLayoutAndPath) {
    for (const FormatCase &f : format_cases)
        for (const uint32_t channels : {1u, 2u, 3u, 6u, 8u})
            for (const PairCase &p : pair_cases) {
                SCOPED_TRACE(testing::Message()
                             << f.in() << " to " << f.out() << ", " << channels << " channels, "
                             << p.in_rate << " to " << p.out_rate);
                const size_t frames = 6007;
                const size_t in_frame = reference::input_sample_bytes(f.pcm_format) * channels;
                const size_t out_frame = reference::output_sample_bytes(f.pcm_format) * channels;
                const Bytes input =
                    reference::random_input(f.pcm_format, channels, frames, channels + p.out_rate);
                Element element(caps_of(f.in(), p.in_rate, channels),
                                caps_of(f.out(), p.out_rate, channels));
                ASSERT_EQ(element.push(input, in_frame, 0, p.in_rate), GST_FLOW_OK);
                element.eos();
                std::vector<Stamp> stamps;
                const Bytes out = element.pull(out_frame, &stamps);

                const size_t got = out.size() / out_frame;
                EXPECT_EQ(got, reference::aligned_frames(frames, p.in_rate, p.out_rate));
                const Bytes raw = reference::library_output(p.out_rate, channels, f.pcm_format,
                                                            {{p.in_rate, &input}}, 4096);
                ASSERT_GE(raw.size(), (p.lead + got) * out_frame);
                EXPECT_TRUE(std::equal(out.begin(), out.end(), raw.begin() + p.lead * out_frame));
                expect_continuous(stamps, 0, p.out_rate);
            }
}

// On arbitrary-ratio pairs the library steps by in / out rounded to 1/32768
// of a frame: 48000 to 44056 Hz by 35701 / 32768 input frames, 13 ppm short
// of the nominal step, so that ten seconds give 440566 frames where the
// nominal ratio gives 440560. The stream comes out at the library's length,
// every frame its own, with the lead of hist_need ((35701 x 70 >> 16) + 2 =
// 40) plus round(32768 / 35701) = 1 frames removed.
TEST(Element, ArbitraryPairsFollowTheLibrarysStep) {
    const size_t frames = 480000;
    const Bytes input = reference::random_input(ZELVOR_PCM_S16, 1, frames, 15);
    Element element(caps_of(s16(), 48000, 1), caps_of(s16(), 44056, 1));
    ASSERT_EQ(element.push(input, 2, 0, 48000), GST_FLOW_OK);
    element.eos();
    std::vector<Stamp> stamps;
    const Bytes out = element.pull(2, &stamps);

    const size_t got = out.size() / 2;
    EXPECT_EQ(got, 440566u);
    EXPECT_EQ(got, reference::aligned_frames(frames, 48000, 44056));
    const Bytes raw = reference::library_output(44056, 1, ZELVOR_PCM_S16, {{48000, &input}}, 4096);
    ASSERT_GE(raw.size(), (41 + got) * 2);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), raw.begin() + 41 * 2));
    expect_continuous(stamps, 0, 44056);
}

// ---- Float and 24-bit samples ------------------------------------------------

// A sample of the library's input as the test writes it: a value in the
// format's own terms (an integer, or a float that may pass full scale).
struct Sampled {
    Bytes element;     // in the element's input format
    Bytes library;     // as the library takes it
    uint32_t pcm_format;
};

// Random stereo frames in format, and what the library is given for them:
// floats scaled by 2^31, rounded to nearest even and clamped (values up to
// 1.2 in size, so that clamping shows), integers as they are.
Sampled random_samples(GstAudioFormat format, GstAudioFormat out, size_t frames, uint32_t seed) {
    const size_t count = frames * 2;
    const bool to_16 = out == GST_AUDIO_FORMAT_S16;
    if (format == GST_AUDIO_FORMAT_S16) {
        const uint32_t pcm = to_16 ? ZELVOR_PCM_S16 : ZELVOR_PCM_S16_TO_S32;
        const Bytes b = reference::random_input(pcm, 2, frames, seed);
        return {b, b, pcm};
    }
    if (format == GST_AUDIO_FORMAT_S24_32 || format == GST_AUDIO_FORMAT_S32) {
        const uint32_t pcm =
            format == GST_AUDIO_FORMAT_S32 ? ZELVOR_PCM_S32 : ZELVOR_PCM_S24_IN_32;
        const Bytes b = reference::random_input(pcm, 2, frames, seed);
        return {b, b, pcm};
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.2, 1.2);
    const bool single = format == GST_AUDIO_FORMAT_F32;
    Sampled s{Bytes(count * (single ? 4 : 8)), Bytes(count * 4), ZELVOR_PCM_S32};
    for (size_t i = 0; i < count; ++i) {
        double x = unit(rng);
        if (single) {
            const auto f = static_cast<float>(x);
            std::memcpy(s.element.data() + 4 * i, &f, 4);
            x = f;
        } else {
            std::memcpy(s.element.data() + 8 * i, &x, 8);
        }
        const double scaled = std::clamp(std::nearbyint(x * 2147483648.0), -2147483648.0,
                                         2147483647.0);
        const auto v = static_cast<int32_t>(scaled);
        std::memcpy(s.library.data() + 4 * i, &v, 4);
    }
    return s;
}

// The library's 32-bit output stored in format: rounded half up to 16 or 24
// bits and clamped, or divided by 2^31.
Bytes stored_as(GstAudioFormat format, const Bytes &full_scale) {
    const size_t count = full_scale.size() / 4;
    Bytes out;
    for (size_t i = 0; i < count; ++i) {
        int32_t s = 0;
        std::memcpy(&s, full_scale.data() + 4 * i, 4);
        auto put = [&](const auto &v) {
            const auto *b = reinterpret_cast<const unsigned char *>(&v);
            out.insert(out.end(), b, b + sizeof v);
        };
        switch (format) {
        case GST_AUDIO_FORMAT_S16:
            put(static_cast<int16_t>(std::min(std::floor((s + 32768.0) / 65536.0), 32767.0)));
            break;
        case GST_AUDIO_FORMAT_S24_32:
            put(static_cast<int32_t>(std::min(std::floor((s + 128.0) / 256.0), 8388607.0)));
            break;
        case GST_AUDIO_FORMAT_F32: put(static_cast<float>(s / 2147483648.0)); break;
        case GST_AUDIO_FORMAT_F64: put(s / 2147483648.0); break;
        default: put(s); break;
        }
    }
    return out;
}

// F32 and F64, what decoders of lossy formats give, and 24-bit samples link
// and convert natively, in and out: float input through full-scale 32-bit
// samples as the command-line converter reads it, the output stored as the
// converter stores it.
TEST(Element, FloatAnd24BitSamplesConvertThroughFullScale32Bit) {
    const struct {
        GstAudioFormat in, out;
    } cases[] = {
        {GST_AUDIO_FORMAT_F32, GST_AUDIO_FORMAT_F32},    {GST_AUDIO_FORMAT_F64, GST_AUDIO_FORMAT_F64},
        {GST_AUDIO_FORMAT_F32, GST_AUDIO_FORMAT_S16},    {GST_AUDIO_FORMAT_F64, GST_AUDIO_FORMAT_S24_32},
        {GST_AUDIO_FORMAT_S24_32, GST_AUDIO_FORMAT_S24_32}, {GST_AUDIO_FORMAT_S16, GST_AUDIO_FORMAT_S24_32},
        {GST_AUDIO_FORMAT_S32, GST_AUDIO_FORMAT_F64},    {GST_AUDIO_FORMAT_S16, GST_AUDIO_FORMAT_F32},
        {GST_AUDIO_FORMAT_S24_32, GST_AUDIO_FORMAT_S16},
    };
    const size_t frames = 5003;
    for (const auto &c : cases)
        for (const PairCase &p : {pair_cases[0], pair_cases[1]}) {
            SCOPED_TRACE(testing::Message() << name_of(c.in) << " to " << name_of(c.out) << ", "
                                            << p.in_rate << " to " << p.out_rate);
            const Sampled input = random_samples(c.in, c.out, frames, p.out_rate);
            const size_t in_frame = input.element.size() / frames;
            Element element(caps_of(name_of(c.in), p.in_rate, 2),
                            caps_of(name_of(c.out), p.out_rate, 2));
            ASSERT_EQ(element.push(input.element, in_frame, 0, p.in_rate), GST_FLOW_OK);
            element.eos();
            const size_t out_frame = 2 * GST_AUDIO_FORMAT_INFO_WIDTH(gst_audio_format_get_info(c.out)) / 8;
            std::vector<Stamp> stamps;
            const Bytes out = element.pull(out_frame, &stamps);
            const size_t got = out.size() / out_frame;
            EXPECT_EQ(got, reference::aligned_frames(frames, p.in_rate, p.out_rate));

            const Bytes raw = reference::library_output(p.out_rate, 2, input.pcm_format,
                                                        {{p.in_rate, &input.library}}, 4096);
            const size_t lib_frame = 2 * reference::output_sample_bytes(input.pcm_format);
            ASSERT_GE(raw.size(), (p.lead + got) * lib_frame);
            const Bytes aligned(raw.begin() + static_cast<ptrdiff_t>(p.lead * lib_frame),
                                raw.begin() + static_cast<ptrdiff_t>((p.lead + got) * lib_frame));
            EXPECT_TRUE(input.pcm_format == ZELVOR_PCM_S16 ? out == aligned
                                                           : out == stored_as(c.out, aligned));
            expect_continuous(stamps, 0, p.out_rate);
        }
}

// ---- Two stages --------------------------------------------------------------

// The host layer's conversion of a whole array, which the converter and
// the Python module run: for a pair beyond one instance's reach, the input
// to the intermediate rate aligned and drained at 32 bits, then on to the
// output rate likewise.
template <typename In, typename Out>
Bytes two_stage(const Bytes &input, uint32_t channels, uint32_t in_rate, uint32_t out_rate) {
    const uint64_t frames = input.size() / sizeof(In) / channels;
    std::vector<Out> out(host::resampled_frames(frames, in_rate, out_rate) * channels);
    host::resample(reinterpret_cast<const In *>(input.data()), frames, channels, in_rate,
                   out_rate, out.data());
    const auto *bytes = reinterpret_cast<const unsigned char *>(out.data());
    return Bytes(bytes, bytes + out.size() * sizeof(Out));
}

// Pairs beyond one instance's reach convert through two, as in the
// converter: the same bytes in every buffer size the harness pushes, the
// timestamps continuous at the output rate, the drain included.
TEST(Element, PairsBeyondOneInstancesReachConvertInTwoStages) {
    struct Case {
        GstAudioFormat in, out;
        uint32_t channels, in_rate, out_rate;
        Bytes (*expected)(const Bytes &, uint32_t, uint32_t, uint32_t);
    } cases[] = {
        {GST_AUDIO_FORMAT_S16, GST_AUDIO_FORMAT_S16, 2, 192000, 11025,
         two_stage<int16_t, int16_t>},
        {GST_AUDIO_FORMAT_S32, GST_AUDIO_FORMAT_S32, 1, 352800, 11025,
         two_stage<int32_t, int32_t>},
        {GST_AUDIO_FORMAT_S16, GST_AUDIO_FORMAT_S32, 6, 384000, 8000,
         two_stage<int16_t, int32_t>},
        {GST_AUDIO_FORMAT_F32, GST_AUDIO_FORMAT_F32, 2, 192000, 11025, two_stage<float, float>},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << name_of(c.in) << " to " << name_of(c.out) << ", "
                                        << c.channels << " channels, " << c.in_rate << " to "
                                        << c.out_rate);
        const size_t frames = 40009;
        const size_t in_frame = GST_AUDIO_FORMAT_INFO_WIDTH(gst_audio_format_get_info(c.in)) / 8 *
                                c.channels;
        const size_t out_frame =
            GST_AUDIO_FORMAT_INFO_WIDTH(gst_audio_format_get_info(c.out)) / 8 * c.channels;
        Bytes input;
        if (c.in == GST_AUDIO_FORMAT_F32) {
            input = random_samples(c.in, c.out, frames, c.in_rate).element;
        } else {
            const uint32_t pcm = c.in == GST_AUDIO_FORMAT_S16 ? ZELVOR_PCM_S16 : ZELVOR_PCM_S32;
            input = reference::random_input(pcm, c.channels, frames, c.channels + c.out_rate);
        }
        Element element(caps_of(name_of(c.in), c.in_rate, c.channels),
                        caps_of(name_of(c.out), c.out_rate, c.channels));
        const GstClockTime start = 3 * GST_SECOND;
        ASSERT_EQ(element.push(input, in_frame, start, c.in_rate), GST_FLOW_OK);
        element.eos();
        std::vector<Stamp> stamps;
        const Bytes out = element.pull(out_frame, &stamps);
        EXPECT_TRUE(host::chain_if_needed(c.in_rate, c.out_rate,
                                          c.in == GST_AUDIO_FORMAT_S16 ? host::SampleKind::int16
                                                                       : host::SampleKind::int32));
        const Bytes want = c.expected(input, c.channels, c.in_rate, c.out_rate);
        EXPECT_EQ(out.size(), want.size());
        EXPECT_TRUE(out == want);
        expect_continuous(stamps, start, c.out_rate);
        EXPECT_EQ(element.error(), "");
    }
}

// Streams shorter than either filter's reach come out whole too, the drain
// of the first stage feeding a second that has had no input yet; 8000 Hz to
// 20000000 Hz is two stages of 50:1 up.
TEST(Element, ShortStreamsInTwoStagesDrainWhole) {
    const std::pair<uint32_t, uint32_t> pairs[] = {{192000, 11025}, {8000, 20000000}};
    for (const auto &[in_rate, out_rate] : pairs)
        for (const size_t frames : {1u, 7u, 300u}) {
            SCOPED_TRACE(testing::Message()
                         << in_rate << " to " << out_rate << ", " << frames << " frames");
            const Bytes input = reference::random_input(ZELVOR_PCM_S16, 1, frames, 5);
            Element element(caps_of(s16(), in_rate, 1), caps_of(s16(), out_rate, 1));
            ASSERT_EQ(element.push(input, 2, 0, in_rate), GST_FLOW_OK);
            element.eos();
            EXPECT_EQ(element.pull(2), (two_stage<int16_t, int16_t>(input, 1, in_rate, out_rate)));
            EXPECT_EQ(element.error(), "");
        }
}

// In two stages the output trails the input by both stages' reach:
// 192000 Hz goes through 176400 Hz, the latency reported is what an element
// converting each stage alone reports, added up, and what is held back
// after any buffer stays within it.
TEST(Element, TwoStagesReportTheirCombinedLatency) {
    const uint32_t in_rate = 192000, mid_rate = 176400, out_rate = 11025;
    Element element(caps_of(s16(), in_rate, 2), caps_of(s16(), out_rate, 2));
    gst_harness_set_upstream_latency(element.harness(), 0);
    const GstClockTime latency = gst_harness_query_latency(element.harness());
    const size_t block = 1024, blocks = 40;
    const Bytes input = reference::random_input(ZELVOR_PCM_S16, 2, block * blocks, 3);
    uint64_t out_frames = 0;
    GstClockTime most_held = 0;
    for (size_t i = 0; i < blocks; ++i) {
        GstBuffer *buffer =
            gst_buffer_new_memdup(input.data() + i * block * 4, block * 4);
        GST_BUFFER_PTS(buffer) = time_of(i * block, in_rate);
        ASSERT_EQ(gst_harness_push(element.harness(), buffer), GST_FLOW_OK);
        out_frames += element.pull(4).size() / 4;
        const uint64_t due = reference::aligned_frames(
            reference::aligned_frames((i + 1) * block, in_rate, mid_rate), mid_rate, out_rate);
        ASSERT_LE(out_frames, due);
        most_held = std::max(most_held, time_of(due - out_frames, out_rate));
    }
    EXPECT_LE(most_held, latency + time_of(1, out_rate));
    // Each stage alone in one instance: 192000 to 176400 Hz (160:147, as
    // 48000 to 44100 Hz) and 176400 to 11025 Hz (16:1), both table-served.
    GstClockTime stages = 0;
    for (const auto &[from, to] : {std::pair{in_rate, mid_rate}, std::pair{mid_rate, out_rate}}) {
        Element stage(caps_of(s32(), from, 2), caps_of(s32(), to, 2));
        gst_harness_set_upstream_latency(stage.harness(), 0);
        stages += gst_harness_query_latency(stage.harness());
    }
    EXPECT_EQ(latency, stages);
}

// Two stages take no glide, as the converter and the Python module take
// none: a new input rate on two stages, or one that needs them, drains the
// stream, whose tail comes out before it, and the rest converts as a stream
// of its own at the new rate, stamped from its own first buffer.
TEST(Element, ANewInputRateOnTwoStagesDrainsAndOpensAfresh) {
    const Bytes first = reference::random_input(ZELVOR_PCM_S16, 2, 20000, 21);
    const Bytes second = reference::random_input(ZELVOR_PCM_S16, 2, 10000, 22);
    Element element(caps_of(s16(), 192000, 2), caps_of(s16(), 11025, 2));
    ASSERT_EQ(element.push(first, 4, 0, 192000), GST_FLOW_OK);
    gst_harness_set_src_caps_str(element.harness(), caps_of(s16(), 96000, 2).c_str());
    EXPECT_EQ(element.pull(4), (two_stage<int16_t, int16_t>(first, 2, 192000, 11025)));
    ASSERT_EQ(element.push(second, 4, time_of(20000, 192000), 96000), GST_FLOW_OK);
    // 96000 to 11025 Hz is in one instance's reach (1280:147 on the table);
    // back to 192000 Hz needs two stages again, which no glide reaches.
    ASSERT_FALSE(host::chain_if_needed(96000, 11025, host::SampleKind::int16));
    gst_harness_set_src_caps_str(element.harness(), caps_of(s16(), 192000, 2).c_str());
    EXPECT_EQ(element.pull(4), (two_stage<int16_t, int16_t>(second, 2, 96000, 11025)));
    const GstClockTime third = time_of(20000, 192000) + time_of(10000, 96000);
    ASSERT_EQ(element.push(first, 4, third, 192000), GST_FLOW_OK);
    element.eos();
    std::vector<Stamp> stamps;
    EXPECT_EQ(element.pull(4, &stamps), (two_stage<int16_t, int16_t>(first, 2, 192000, 11025)));
    expect_continuous(stamps, third, 11025);
    EXPECT_EQ(element.error(), "");
}

// ---- Pass-through and latency ---------------------------------------------

TEST(Element, EqualCapsPassThroughUntouched) {
    Element element(caps_of(s16(), 48000, 2), caps_of(s16(), 48000, 2));
    const Bytes input = reference::random_input(ZELVOR_PCM_S16, 2, 3000, 9);
    ASSERT_EQ(element.push(input, 4, 0, 48000), GST_FLOW_OK);
    std::vector<const GstBuffer *> buffers;
    EXPECT_EQ(element.pull(4, nullptr, &buffers), input);
    ASSERT_FALSE(buffers.empty());
    EXPECT_EQ(buffers.back(), element.last_pushed()); // the very buffer, not a copy
    gst_harness_set_upstream_latency(element.harness(), 0);
    EXPECT_EQ(gst_harness_query_latency(element.harness()), 0u);
}

// Equal rates but 24-bit in and 32-bit out is a conversion: each sample
// shifted up by 8 bits, frame for frame.
TEST(Element, EqualRatesOfOtherFormatsConvertSampleForSample) {
    Element element(caps_of(s24_32(), 48000, 2), caps_of(s32(), 48000, 2));
    const Bytes input = reference::random_input(ZELVOR_PCM_S24_IN_32, 2, 3000, 10);
    ASSERT_EQ(element.push(input, 8, 0, 48000), GST_FLOW_OK);
    element.eos();
    const Bytes out = element.pull(8);
    ASSERT_EQ(out.size(), input.size());
    for (size_t i = 0; i < input.size(); i += 4) {
        int32_t in = 0, got = 0;
        std::memcpy(&in, input.data() + i, 4);
        std::memcpy(&got, out.data() + i, 4);
        ASSERT_EQ(got, in * 256) << "sample " << i / 4;
    }
}

// The latency is the filter's look-ahead in input frames (hist_need) and
// the input frame the next output frame falls within, rounded up to the
// nanosecond, on top of what upstream reports.
TEST(Element, LatencyIsTheFiltersLookAhead) {
    struct Case {
        uint32_t in_rate, out_rate, frames;
    } cases[] = {{44100, 48000, 18}, {48000, 44100, 20}, {44100, 47952, 37}};
    for (const Case &c : cases) {
        Element element(caps_of(s16(), c.in_rate, 2), caps_of(s16(), c.out_rate, 2));
        gst_harness_set_upstream_latency(element.harness(), 5 * GST_MSECOND);
        EXPECT_EQ(gst_harness_query_latency(element.harness()),
                  5 * GST_MSECOND + gst_util_uint64_scale_ceil(c.frames + 1, GST_SECOND, c.in_rate))
            << c.in_rate << " to " << c.out_rate;
    }
}

// Every buffer gives all the output the library can give for it: what is
// held back never exceeds the latency reported, whatever the channel count
// (3 to 8 channels run through the multichannel wrapper) and however much
// output one buffer gives (8000 to 48000 Hz in 1024-frame buffers: 6144).
TEST(Element, NoMoreIsHeldBackThanTheLatencyReported) {
    const struct {
        uint32_t in_rate, out_rate;
    } pairs[] = {{8000, 48000}, {44100, 48000}, {48000, 44100}, {8000, 400000}};
    for (const FormatCase &f : {format_cases[0], format_cases[1], format_cases[3]})
        for (const uint32_t channels : {1u, 2u, 3u, 4u, 8u})
            for (const auto &p : pairs) {
                SCOPED_TRACE(testing::Message() << f.in() << " to " << f.out() << ", " << channels
                                                << " channels, " << p.in_rate << " to "
                                                << p.out_rate);
                Element element(caps_of(f.in(), p.in_rate, channels),
                                caps_of(f.out(), p.out_rate, channels));
                gst_harness_set_upstream_latency(element.harness(), 0);
                const GstClockTime latency = gst_harness_query_latency(element.harness());
                const size_t in_frame = reference::input_sample_bytes(f.pcm_format) * channels;
                const size_t out_frame = reference::output_sample_bytes(f.pcm_format) * channels;
                const size_t block = 1024, blocks = 12;
                const Bytes input = reference::random_input(f.pcm_format, channels,
                                                            block * blocks, channels);
                uint64_t out_frames = 0;
                GstClockTime most_held = 0;
                for (size_t i = 0; i < blocks; ++i) {
                    GstBuffer *buffer = gst_buffer_new_memdup(
                        input.data() + i * block * in_frame, block * in_frame);
                    GST_BUFFER_PTS(buffer) = time_of(i * block, p.in_rate);
                    ASSERT_EQ(gst_harness_push(element.harness(), buffer), GST_FLOW_OK);
                    out_frames += element.pull(out_frame).size() / out_frame;
                    const uint64_t due = reference::aligned_frames((i + 1) * block, p.in_rate,
                                                                   p.out_rate);
                    ASSERT_LE(out_frames, due);
                    most_held = std::max(most_held, time_of(due - out_frames, p.out_rate));
                }
                // One output frame of rounding either way.
                EXPECT_LE(most_held, latency + time_of(1, p.out_rate));
            }
}

// A live source: the query stays live and adds the element's latency to
// upstream's bounds, the minimum and a finite maximum alike.
TEST(Element, ALiveSourcesLatencyCarriesTheElementsOwn) {
    Element element(caps_of(s16(), 8000, 4), caps_of(s16(), 48000, 4));
    GstPad *src = gst_element_get_static_pad(element.harness()->element, "src");
    GstPad *upstream = element.harness()->srcpad;
    gst_pad_set_query_function(upstream, [](GstPad *, GstObject *, GstQuery *query) -> gboolean {
        if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY)
            return FALSE;
        gst_query_set_latency(query, TRUE, 10 * GST_MSECOND, 200 * GST_MSECOND);
        return TRUE;
    });
    GstQuery *query = gst_query_new_latency();
    ASSERT_TRUE(gst_pad_query(src, query));
    gboolean live = FALSE;
    GstClockTime min = 0, max = 0;
    gst_query_parse_latency(query, &live, &min, &max);
    const GstClockTime own = gst_util_uint64_scale_ceil(19, GST_SECOND, 8000); // 18 + 1 frames
    EXPECT_TRUE(live);
    EXPECT_EQ(min, 10 * GST_MSECOND + own);
    EXPECT_EQ(max, 200 * GST_MSECOND + own);
    gst_query_unref(query);
    gst_object_unref(src);
}

// ---- Starting anew -------------------------------------------------------

struct TwoParts {
    Bytes first, second;
};

TwoParts two_parts(size_t first, size_t second) {
    return {reference::random_input(ZELVOR_PCM_S16, 2, first, 11),
            reference::random_input(ZELVOR_PCM_S16, 2, second, 12)};
}

// The aligned conversion of one part on its own: the library's output after
// the lead of 18 frames (44100 to 48000, 16-bit stereo), round(frames x
// 48000 / 44100) frames long.
Bytes aligned_alone(const Bytes &part) {
    const Bytes raw = reference::library_output(48000, 2, ZELVOR_PCM_S16, {{44100, &part}}, 4096);
    const size_t frames = static_cast<size_t>(std::llround(part.size() / 4 * 48000.0 / 44100.0));
    return Bytes(raw.begin() + 18 * 4, raw.begin() + static_cast<ptrdiff_t>((18 + frames) * 4));
}

// Both parts converted each on its own, one after the other, and the
// frames of the first.
Bytes both_alone(const TwoParts &parts, size_t &first_frames) {
    Bytes both = aligned_alone(parts.first);
    first_frames = both.size() / 4;
    const Bytes second = aligned_alone(parts.second);
    both.insert(both.end(), second.begin(), second.end());
    return both;
}

// Stamps of the buffers before and from the frame at first_frames.
std::pair<std::vector<Stamp>, std::vector<Stamp>> split_stamps(const std::vector<Stamp> &stamps,
                                                               size_t first_frames) {
    std::vector<Stamp> first, rest;
    uint64_t frames = 0;
    for (const Stamp &s : stamps) {
        (frames < first_frames ? first : rest).push_back(s);
        frames += s.frames;
    }
    return {first, rest};
}

TEST(Element, FlushDropsTheFilterAndStartsAnew) {
    const TwoParts parts = two_parts(5000, 4000);
    Element element(caps_of(s16(), 44100, 2), caps_of(s16(), 48000, 2));
    ASSERT_EQ(element.push(parts.first, 4, 0, 44100), GST_FLOW_OK);
    element.pull(4);
    gst_harness_push_event(element.harness(), gst_event_new_flush_start());
    gst_harness_push_event(element.harness(), gst_event_new_flush_stop(TRUE));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    gst_harness_push_event(element.harness(), gst_event_new_segment(&segment));
    ASSERT_EQ(element.push(parts.second, 4, 10 * GST_SECOND, 44100), GST_FLOW_OK);
    element.eos();
    std::vector<Stamp> stamps;
    EXPECT_EQ(element.pull(4, &stamps), aligned_alone(parts.second));
    expect_continuous(stamps, 10 * GST_SECOND, 48000);
}

// A gap beyond the tolerance, or a DISCONT flag, ends the stream so far
// with its whole tail and starts the next part anew at its own timestamp.
TEST(Element, AGapOrADiscontFlagDrainsAndStartsAnew) {
    const TwoParts parts = two_parts(3000, 2500);
    for (const bool flagged : {false, true}) {
        SCOPED_TRACE(flagged ? "DISCONT flag" : "a gap of one second");
        Element element(caps_of(s16(), 44100, 2), caps_of(s16(), 48000, 2));
        const GstClockTime second_at = flagged ? time_of(3000, 44100) : GST_SECOND;
        ASSERT_EQ(element.push(parts.first, 4, 0, 44100), GST_FLOW_OK);
        ASSERT_EQ(element.push(parts.second, 4, second_at, 44100, flagged), GST_FLOW_OK);
        element.eos();
        std::vector<Stamp> stamps;
        size_t first_frames = 0;
        EXPECT_EQ(element.pull(4, &stamps), both_alone(parts, first_frames));

        // Stamps of each part from its own start.
        const auto [first, rest] = split_stamps(stamps, first_frames);
        expect_continuous(first, 0, 48000);
        expect_continuous(rest, second_at, 48000);
    }
}

// A stream that follows another without a flush (concat, gapless playback)
// starts with a new STREAM_START and SEGMENT, or a SEGMENT alone: the first
// stream's whole tail goes out before them, stamped in its own segment, and
// the next stream starts afresh.
TEST(Element, TheNextStreamWithoutAFlushGetsTheTailBeforeItsSegment) {
    const TwoParts parts = two_parts(5000, 4000);
    const GstClockTime first_end = time_of(5000, 44100);
    for (const bool stream_start : {true, false}) {
        SCOPED_TRACE(stream_start ? "STREAM_START and SEGMENT" : "SEGMENT alone");
        Element element(caps_of(s16(), 44100, 2), caps_of(s16(), 48000, 2));
        GstHarness *h = element.harness();
        // What leaves the element, in order: buffers' frame counts, and a
        // mark where the second segment goes out.
        struct Log {
            std::vector<size_t> before, after;
            bool segment_seen = false;
        } log;
        GstPad *src = gst_element_get_static_pad(h->element, "src");
        gst_pad_add_probe(
            src, GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM,
            [](GstPad *, GstPadProbeInfo *info, gpointer data) {
                auto *l = static_cast<Log *>(data);
                if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
                    (l->segment_seen ? l->after : l->before)
                        .push_back(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)) / 4);
                else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_SEGMENT) {
                    const GstSegment *seg = nullptr;
                    gst_event_parse_segment(GST_PAD_PROBE_INFO_EVENT(info), &seg);
                    l->segment_seen = l->segment_seen || seg->base > 0;
                }
                return GST_PAD_PROBE_OK;
            },
            &log, nullptr);
        gst_object_unref(src);

        ASSERT_EQ(element.push(parts.first, 4, 0, 44100), GST_FLOW_OK);
        if (stream_start)
            gst_harness_push_event(h, gst_event_new_stream_start("second"));
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        segment.base = first_end;
        gst_harness_push_event(h, gst_event_new_segment(&segment));
        ASSERT_EQ(element.push(parts.second, 4, 0, 44100), GST_FLOW_OK);
        element.eos();
        std::vector<Stamp> stamps;
        size_t first_frames = 0;
        EXPECT_EQ(element.pull(4, &stamps), both_alone(parts, first_frames));

        size_t before = 0;
        for (const size_t n : log.before)
            before += n;
        EXPECT_EQ(before, first_frames); // the whole first stream, tail included
        ASSERT_TRUE(log.segment_seen);
        const auto [first, rest] = split_stamps(stamps, first_frames);
        expect_continuous(first, 0, 48000);
        EXPECT_LE(first.back().pts + first.back().duration, first_end + time_of(1, 48000));
        expect_continuous(rest, 0, 48000);
    }
}

// Input is clipped to the segment as GStreamer's converters clip it: a
// segment from 0.5 s over input from 0 s gives the conversion of the input
// from 0.5 s on, stamped from there.
TEST(Element, InputIsClippedToTheSegment) {
    const Bytes input = reference::random_input(ZELVOR_PCM_S16, 2, 44100, 16);
    Element element(caps_of(s16(), 44100, 2), caps_of(s16(), 48000, 2));
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = segment.time = GST_SECOND / 2;
    gst_harness_push_event(element.harness(), gst_event_new_segment(&segment));
    ASSERT_EQ(element.push(input, 4, 0, 44100), GST_FLOW_OK);
    element.eos();
    std::vector<Stamp> stamps;
    const Bytes out = element.pull(4, &stamps);
    EXPECT_EQ(out, aligned_alone(Bytes(input.begin() + 22050 * 4, input.end())));
    expect_continuous(stamps, GST_SECOND / 2, 48000);
}

// A GAP buffer is converted as the silence it stands for, whatever bytes it
// holds; what comes of it is marked GAP once the filter's reach holds only
// the gap, and the tail of the signal before it is not.
TEST(Element, AGapStaysAGap) {
    const Bytes signal = reference::random_input(ZELVOR_PCM_S16, 2, 4410, 17);
    Element element(caps_of(s16(), 44100, 2), caps_of(s16(), 48000, 2));
    ASSERT_EQ(element.push(signal, 4, 0, 44100), GST_FLOW_OK);
    std::vector<Stamp> stamps;
    const size_t signal_buffers = [&] {
        element.pull(4, &stamps);
        return stamps.size();
    }();
    const size_t gap_frames = 441, gaps = 10;
    for (size_t i = 0; i < gaps; ++i) {
        GstBuffer *gap = gst_buffer_new_allocate(nullptr, gap_frames * 4, nullptr);
        gst_buffer_memset(gap, 0, 0x55, gap_frames * 4); // not silence: the flag says it is
        GST_BUFFER_FLAG_SET(gap, GST_BUFFER_FLAG_GAP);
        GST_BUFFER_PTS(gap) = time_of(4410 + i * gap_frames, 44100);
        GST_BUFFER_DURATION(gap) = time_of(gap_frames, 44100);
        ASSERT_EQ(gst_harness_push(element.harness(), gap), GST_FLOW_OK);
        GstBuffer *out = gst_harness_pull(element.harness());
        ASSERT_NE(out, nullptr);
        GstMapInfo map;
        ASSERT_TRUE(gst_buffer_map(out, &map, GST_MAP_READ));
        const bool silent =
            std::all_of(map.data, map.data + map.size, [](guint8 b) { return b == 0; });
        gst_buffer_unmap(out, &map);
        // The first gap buffer's output still rings with the signal.
        EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(out, GST_BUFFER_FLAG_GAP), i > 0) << "gap buffer " << i;
        EXPECT_EQ(silent, i > 0) << "gap buffer " << i;
        gst_buffer_unref(out);
    }
    EXPECT_GT(signal_buffers, 0u);
}

// Through READY and back to PLAYING the element starts anew: the same input
// gives the same output as the first time, stamped from its own start.
TEST(Element, AStateCycleStartsAnew) {
    const Bytes input = reference::random_input(ZELVOR_PCM_S16, 2, 3000, 18);
    Element element(caps_of(s16(), 44100, 2), caps_of(s16(), 48000, 2));
    ASSERT_EQ(element.push(input, 4, 0, 44100), GST_FLOW_OK);
    element.eos();
    const Bytes first = element.pull(4);
    EXPECT_EQ(first, aligned_alone(input));
    GstHarness *h = element.harness();
    ASSERT_NE(gst_element_set_state(h->element, GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
    ASSERT_NE(gst_element_set_state(h->element, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    gst_harness_push_event(h, gst_event_new_stream_start("again"));
    gst_harness_set_src_caps_str(h, caps_of(s16(), 44100, 2).c_str());
    ASSERT_EQ(element.push(input, 4, 5 * GST_SECOND, 44100), GST_FLOW_OK);
    element.eos();
    std::vector<Stamp> stamps;
    EXPECT_EQ(element.pull(4, &stamps), first);
    expect_continuous(stamps, 5 * GST_SECOND, 48000);
}

TEST(Element, AFormatChangeDrainsAndReopens) {
    const Bytes stereo = reference::random_input(ZELVOR_PCM_S16, 2, 3000, 13);
    const Bytes mono = reference::random_input(ZELVOR_PCM_S16, 1, 2000, 14);
    Element element(caps_of(s16(), 44100, 2), caps_of(s16(), 48000, 0));
    ASSERT_EQ(element.push(stereo, 4, 0, 44100), GST_FLOW_OK);
    Bytes out = element.pull(4);
    // The new caps drain the stereo stream, whose tail comes out before them.
    gst_harness_set_src_caps_str(element.harness(), caps_of(s16(), 44100, 1).c_str());
    const Bytes tail = element.pull(4);
    out.insert(out.end(), tail.begin(), tail.end());
    EXPECT_EQ(out, aligned_alone(stereo));
    ASSERT_EQ(element.push(mono, 2, time_of(3000, 44100), 44100), GST_FLOW_OK);
    element.eos();
    const Bytes raw = reference::library_output(48000, 1, ZELVOR_PCM_S16, {{44100, &mono}}, 4096);
    const size_t frames = static_cast<size_t>(std::llround(2000 * 48000.0 / 44100.0));
    EXPECT_EQ(element.pull(2), Bytes(raw.begin() + 18 * 2, raw.begin() + (18 + frames) * 2));
}

// ---- Rate changes ------------------------------------------------------------

constexpr double sine_amplitude = 16000.0;
constexpr double sine_hz = 1000.0;

// A 1 kHz sine, stereo 16-bit, going on in time across rate changes: frames
// [0, count) at rate from time start.
Bytes sine(size_t count, uint32_t rate, double start) {
    Bytes bytes(count * 4);
    for (size_t k = 0; k < count; ++k) {
        const double t = start + double(k) / rate;
        const auto v = static_cast<int16_t>(
            std::lround(sine_amplitude * std::sin(2 * std::numbers::pi * sine_hz * t)));
        std::memcpy(bytes.data() + 4 * k, &v, 2);
        std::memcpy(bytes.data() + 4 * k + 2, &v, 2);
    }
    return bytes;
}

// The largest second difference of the left channel between the frames
// edge from either end (where the sine starts and stops abruptly).
double largest_second_difference(const Bytes &stereo, size_t edge) {
    std::vector<double> x(stereo.size() / 4);
    for (size_t k = 0; k < x.size(); ++k) {
        int16_t v = 0;
        std::memcpy(&v, stereo.data() + 4 * k, 2);
        x[k] = v;
    }
    double largest = 0;
    for (size_t k = edge; k + edge < x.size(); ++k)
        largest = std::max(largest, std::abs(x[k + 1] - 2 * x[k] + x[k - 1]));
    return largest;
}

// A sine of frequency f at 48000 Hz has second differences up to A x (2 pi f
// / 48000)^2. While the ratio glides, the output runs up to fast / slow
// times faster; a tenth more and two steps of rounding allow for the filter.
double second_difference_bound(double speed_up) {
    const double w = 2 * std::numbers::pi * sine_hz * speed_up / 48000.0;
    return 1.1 * sine_amplitude * w * w + 2.0;
}

TEST(Element, ANewInputRateGlidesWithoutAClickAndKeepsTheTimeline) {
    // A quarter second at 44100 Hz, to a crest of the sine (where a restart
    // would show most), then a quarter second at 46000 Hz.
    const size_t first = 11036, second = 11500;
    const GstClockTime change = time_of(first, 44100);
    const Bytes before = sine(first, 44100, 0.0);
    const Bytes after = sine(second, 46000, double(first) / 44100);
    Element element(caps_of(s16(), 44100, 2), caps_of(s16(), 48000, 2));
    ASSERT_EQ(element.push(before, 4, 0, 44100), GST_FLOW_OK);
    gst_harness_set_src_caps_str(element.harness(), caps_of(s16(), 46000, 2).c_str());
    ASSERT_EQ(element.push(after, 4, change, 46000), GST_FLOW_OK);
    element.eos();
    std::vector<Stamp> stamps;
    const Bytes out = element.pull(4, &stamps);

    // The library's own output with the rate set between the two parts.
    const Bytes raw = reference::library_output(
        48000, 2, ZELVOR_PCM_S16,
        {{44100, &before, buffer_sizes(first)}, {46000, &after, buffer_sizes(second)}}, 4096);
    ASSERT_GE(raw.size(), out.size() + 18 * 4);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), raw.begin() + 18 * 4));

    EXPECT_LE(largest_second_difference(out, 100), second_difference_bound(46000.0 / 44100.0));
    expect_continuous(stamps, 0, 48000);
    // The glide reads 20 ms of output at ratios between the old and the new
    // one while the input is already at the new rate, which shifts the
    // timeline by at most half of 960 x (1 - 44100 / 46000) frames, 0.41 ms.
    const GstClockTime end = stamps.back().pts + stamps.back().duration;
    EXPECT_LE(std::abs(GST_CLOCK_DIFF(change + time_of(second, 46000), end)),
              GST_MSECOND / 2 + time_of(1, 48000));
}

// Drift compensation: equal rates pass through, then the source runs at 47000
// Hz; the glide starts from the frames passed through, with no seam.
TEST(Element, AGlideOutOfPassThroughHasNoSeam) {
    const size_t first = 12012, second = 11750; // to a crest of the sine, then a quarter second
    const GstClockTime change = time_of(first, 48000);
    const Bytes before = sine(first, 48000, 0.0);
    const Bytes after = sine(second, 47000, double(first) / 48000);
    Element element(caps_of(s16(), 48000, 2), caps_of(s16(), 48000, 2));
    ASSERT_EQ(element.push(before, 4, 0, 48000, true), GST_FLOW_OK);
    gst_harness_set_src_caps_str(element.harness(), caps_of(s16(), 47000, 2).c_str());
    gst_harness_set_upstream_latency(element.harness(), 0);
    EXPECT_EQ(gst_harness_query_latency(element.harness()),
              gst_util_uint64_scale_ceil(38, GST_SECOND, 47000)); // the arbitrary path's reach, + 1
    ASSERT_EQ(element.push(after, 4, change, 47000), GST_FLOW_OK);
    element.eos();
    std::vector<Stamp> stamps;
    const Bytes out = element.pull(4, &stamps);

    EXPECT_TRUE(std::equal(before.begin(), before.end(), out.begin())); // passed through
    EXPECT_LE(largest_second_difference(out, 100), second_difference_bound(48000.0 / 47000.0));
    // Pass-through buffers carry the input's stamps, which join up with the
    // converted ones.
    expect_continuous(stamps, 0, 48000);
    const GstClockTime end = stamps.back().pts + stamps.back().duration;
    EXPECT_LE(std::abs(GST_CLOCK_DIFF(change + time_of(second, 47000), end)),
              GST_MSECOND / 2 + time_of(1, 48000));
}

// ---- Refusals and caps -------------------------------------------------------

TEST(Element, RefusedRatePairsCarryTheLibrarysReason) {
    struct Case {
        uint32_t in_rate, out_rate;
        const char *reason;
    } cases[] = {
        // Two stages reach 30:1 down (the tables' limit) or 50:1 up each:
        // at most 900:1 down and 2500:1 up in all.
        {48000, 53, "downsampling 48000 Hz to 53 Hz (905.7:1) is beyond the library's reach"},
        {48000, 20, "downsampling 48000 Hz to 20 Hz (2400:1) is beyond the library's reach"},
        {8000, 20000001, "upsampling 8000 Hz to 20000001 Hz (1:2500) is beyond the library's "
                         "reach: the rates may be at most 50 times apart"},
    };
    for (const Case &c : cases) {
        Element element("", caps_of(s16(), c.out_rate, 2));
        GstHarness *h = element.harness();
        gst_harness_push_event(h, gst_event_new_stream_start("refused"));
        GstCaps *caps = gst_caps_from_string(caps_of(s16(), c.in_rate, 2).c_str());
        gst_harness_push_event(h, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_harness_push_event(h, gst_event_new_segment(&segment));
        EXPECT_EQ(gst_harness_push(h, gst_buffer_new_allocate(nullptr, 4, nullptr)),
                  GST_FLOW_NOT_NEGOTIATED);
        EXPECT_NE(element.error().find(c.reason), std::string::npos)
            << c.in_rate << " to " << c.out_rate;
    }
}

// NaN has no sample value: a float buffer holding one is refused with where
// the first lies, as the converter, the Python module and the WebAssembly
// package refuse it, never converted to full-scale samples.
TEST(Element, AFloatBufferHoldingNanIsRefusedWithItsPosition) {
    for (const bool single : {true, false}) {
        const char *format = single ? f32() : f64();
        SCOPED_TRACE(format);
        Element element(caps_of(format, 48000, 2), caps_of(format, 44056, 2));
        gst_harness_play(element.harness());
        const size_t frames = 500, sample = single ? 4 : 8;
        Bytes block(frames * 2 * sample, 0);
        const double nan = std::nan("");
        const float nanf = std::nanf("");
        for (const size_t at : {2 * 300 + 1, 2 * 400}) {
            if (single)
                std::memcpy(block.data() + at * sample, &nanf, sizeof nanf);
            else
                std::memcpy(block.data() + at * sample, &nan, sizeof nan);
        }
        GstBuffer *buffer = gst_buffer_new_memdup(block.data(), block.size());
        GST_BUFFER_PTS(buffer) = 0;
        EXPECT_EQ(gst_harness_push(element.harness(), buffer), GST_FLOW_ERROR);
        EXPECT_NE(element.error().find("the buffer holds NaN at frame 300, channel 1 (counted "
                                       "from 0), which has no sample value"),
                  std::string::npos)
            << element.error();
    }
}

bool offers(GstCaps *caps, const char *format, uint32_t rate) {
    GstCaps *one = gst_caps_from_string(caps_of(format, rate, 2).c_str());
    const bool can = gst_caps_can_intersect(caps, one);
    gst_caps_unref(one);
    return can;
}

// Worked by hand: from 48000 Hz, 1650 Hz is 320:11 on the 1280-phase table
// (29.1:1), 3301 Hz within the arbitrary-ratio filter's 14.57:1, 2400000 Hz
// 50 times faster: one instance each. 1600 Hz (30:1) and 1700 Hz (480:17)
// are outside the tables and beyond 14.57:1, 959 Hz and 2400001 Hz more than
// 50 times apart: two stages each (48000 to 44100 Hz and on, and so on).
// Two stages reach at most 900:1 down and 2500:1 up: not 53 Hz (905.7:1)
// nor 120000001 Hz. 16-bit input gives 16-bit or 32-bit output; 24-bit only
// 32-bit.
TEST(Element, OffersOnlyWhatTheLibraryConverts) {
    Element element(caps_of(s16(), 48000, 2), "audio/x-raw");
    GstPad *src = gst_element_get_static_pad(element.harness()->element, "src");
    GstCaps *caps = gst_pad_query_caps(src, nullptr);
    for (const uint32_t rate : {1650u, 3301u, 48000u, 2400000u, 959u, 1600u, 1700u, 2400001u,
                                120000000u})
        EXPECT_TRUE(offers(caps, s16(), rate) && offers(caps, s32(), rate)) << rate;
    for (const uint32_t rate : {20u, 53u, 120000001u})
        EXPECT_FALSE(offers(caps, s16(), rate)) << rate;
    for (const char *format : {s24_32(), f32(), f64()})
        EXPECT_TRUE(offers(caps, format, 48000) && offers(caps, format, 44100)) << format;
    gst_caps_unref(caps);
    gst_object_unref(src);

    Element reverse("", caps_of(s32(), 1700, 2));
    GstPad *sink = gst_element_get_static_pad(reverse.harness()->element, "sink");
    caps = gst_pad_query_caps(sink, nullptr);
    // 48000 Hz in two stages; 1540200 Hz (906:1) in none.
    for (const char *format : {s16(), s24_32(), s32()})
        EXPECT_TRUE(offers(caps, format, 1700) && offers(caps, format, 24000) &&
                    offers(caps, format, 48000) && !offers(caps, format, 1540200))
            << format;
    gst_caps_unref(caps);
    gst_object_unref(sink);
}

} // namespace

// Each test program loads the plugin from the build folder
// (GST_PLUGIN_PATH, and no system plugins) into a registry of its own,
// scanned in this process.
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    gchar *scratch = g_dir_make_tmp("roduvivir32-gst-XXXXXX", nullptr);
    gchar *registry = g_build_filename(scratch, "registry.bin", nullptr);
    g_setenv("GST_REGISTRY", registry, TRUE);
    g_setenv("GST_REGISTRY_FORK", "no", TRUE);
    g_setenv("GST_PLUGIN_SYSTEM_PATH", "", TRUE);
    g_setenv("GST_PLUGIN_SYSTEM_PATH_1_0", "", TRUE);
    gst_init(nullptr, nullptr);
    const int result = RUN_ALL_TESTS();
    gst_deinit();
    g_unlink(registry);
    g_rmdir(scratch);
    g_free(registry);
    g_free(scratch);
    return result;
}
