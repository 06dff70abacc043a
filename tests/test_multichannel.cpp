// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Multichannel wrapper: every channel pair (and an odd last channel) must come
// out exactly as its own stereo (mono) instance would convert it, whatever the
// block sizes; sizes, refusals and counts follow the wrapper's rules; and no
// call writes outside the caller's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "roduvivir32.h"
#include "support_instance.h"

namespace {

// Bytes per sample, indexed by pcm_format 0 to 3. Format 1 is the one whose widths differ: a frame
// of m channels grows from 2m bytes of input to 4m bytes of output, so input and output byte
// counts must not be mixed.
constexpr uint32_t kInSample[4] = {2, 2, 4, 4};
constexpr uint32_t kOutSample[4] = {2, 4, 4, 4};

using support::GuardedBuffer;

// The same channel count is used on both sides.
Zelvor_Param stream_param(uint32_t format, uint32_t in_rate, uint32_t out_rate, uint32_t channels) {
    return support::make_param(in_rate, out_rate, channels, channels, format);
}

struct CallResult {
    // Bytes taken from the input, or -1 when the call is refused.
    int32_t consumed;
    uint32_t left;                   // *in_bytes on return
    std::vector<unsigned char> out;  // the bytes reported written
};

// One opened wrapper with guarded working and scratch buffers; every call is
// checked for writes outside the working buffer, the scratch buffer and the
// output block.
class Wrapper {
public:
    explicit Wrapper(const Zelvor_Param &p) {
        uint32_t size = 0;
        uint32_t scratch = 0;
        // A constructor cannot use the ASSERT macros, so a failed size query is recorded here and
        // the set-up carries on.
        EXPECT_EQ(Zelvor_MultiChannel_GetBufferSize(&size, &scratch, &p), 0);
        // The working buffer gets its final size before Open is given its address. Do not replace
        // it afterwards: the handle refers to the storage that was opened.
        work_ = GuardedBuffer(size);
        scratch_ = GuardedBuffer(scratch);
        // A refusal is kept as a flag for the test to check through opened() before it calls
        // process().
        opened_ = Zelvor_MultiChannel_Open(&handle_, work_.data(), &p) == 0;
    }
    bool opened() const { return opened_; }
    void *handle() { return handle_; }
    GuardedBuffer &work() { return work_; }

    CallResult process(const unsigned char *in, uint32_t in_bytes, uint32_t room) {
        // The block is exactly room bytes long, so even one byte too many lands in a guard.
        GuardedBuffer block(room);
        // Both counts work in two directions: they go in as bytes offered and bytes of room, and
        // come back as bytes left and bytes written.
        uint32_t left = in_bytes;
        uint32_t written = room;
        CallResult r;
        r.consumed = Zelvor_MultiChannel_Process(handle_, scratch_.data(), in, &left, block.data(),
                                                 &written);
        EXPECT_TRUE(work_.guards_intact()) << "write outside the working buffer";
        EXPECT_TRUE(scratch_.guards_intact()) << "write outside the scratch buffer";
        EXPECT_TRUE(block.guards_intact()) << "write outside the output block";
        EXPECT_LE(written, room);
        r.left = left;
        // The copy is limited to room, so a count that is too large fails the check above without
        // reading past the block here.
        r.out.assign(block.data(), block.data() + std::min(written, room));
        return r;
    }

private:
    // Empty placeholders until the constructor has asked for the real sizes.
    GuardedBuffer work_{0};
    GuardedBuffer scratch_{0};
    void *handle_ = nullptr;
    bool opened_ = false;
};

// Interleaved random frames in the format's input layout: 16-bit samples,
// 24-bit values sign-extended into 32-bit words, or full 32-bit samples.
std::vector<unsigned char> random_frames(uint32_t format, uint32_t channels, uint32_t frames,
                                         std::mt19937 &rng) {
    const uint32_t isz = kInSample[format];
    std::vector<unsigned char> bytes(std::size_t{frames} * channels * isz);
    for (std::size_t i = 0; i < bytes.size(); i += isz) {
        // One draw is used per sample whatever its width, so a seed gives the same number of draws
        // in each format.
        const uint32_t r = rng();
        if (isz == 2) {
            const int16_t s = static_cast<int16_t>(r);
            std::memcpy(&bytes[i], &s, 2);
        } else {
            const int32_t s =
                format == 2 ? static_cast<int32_t>(r << 8) >> 8 : static_cast<int32_t>(r);
            // Copying bytes avoids writing a wider integer through a pointer into a byte vector.
            std::memcpy(&bytes[i], &s, 4);
        }
    }
    return bytes;
}

// Channels [first, first + count) of interleaved frames, packed.
std::vector<unsigned char> pick_channels(const std::vector<unsigned char> &frames,
                                         uint32_t channels, uint32_t sample, uint32_t first,
                                         uint32_t count) {
    const std::size_t stride = std::size_t{channels} * sample;
    std::vector<unsigned char> packed;
    // The condition only admits complete frames. With five 16-bit channels, first = 4 and count =
    // 1 pick bytes 8 and 9 of each 10-byte frame.
    for (std::size_t f = 0; f + stride <= frames.size(); f += stride)
        packed.insert(packed.end(), frames.begin() + f + first * sample,
                      frames.begin() + f + (first + count) * sample);
    return packed;
}

// The whole stream through one freshly opened single instance, with room to
// spare on every call.
std::vector<unsigned char> convert_single(const Zelvor_Param &stream, uint32_t channels,
                                          const std::vector<unsigned char> &in) {
    // Rates and format are taken from the stream, while the channel count is that of the pair or
    // the single channel under comparison.
    support::OpenedInstance single(support::make_param(
        stream.in_sampling_rate, stream.out_sampling_rate, channels, channels, stream.pcm_format));
    EXPECT_EQ(single.status, 0);
    // Room for 4096 output frames on each call keeps the output side from shaping the reference
    // result.
    const uint32_t room = 4096 * channels * kOutSample[stream.pcm_format];
    std::vector<unsigned char> out;
    std::vector<unsigned char> block(room);
    std::size_t pos = 0;
    while (pos < in.size()) {
        uint32_t left = static_cast<uint32_t>(in.size() - pos);
        uint32_t written = room;
        const int32_t got =
            Zelvor_Process(single.handle, nullptr, in.data() + pos, &left, block.data(), &written);
        EXPECT_GE(got, 0);
        out.insert(out.end(), block.begin(), block.begin() + written);
        // A call that neither consumes nor produces would repeat for ever, so it ends the loop.
        // Zero bytes consumed with some output still counts as progress.
        if (got <= 0 && written == 0) break;
        pos += static_cast<std::size_t>(got);
    }
    return out;
}

// ---- Every channel as its own instance -------------------------------------

struct RateCase {
    uint32_t format;
    uint32_t in_rate;
    uint32_t out_rate;
};

// GoogleTest finds this overload by argument-dependent lookup and prints readable rates for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const RateCase &c, std::ostream *os) {
    *os << "format " << c.format << ", " << c.in_rate << " -> " << c.out_rate;
}

class EveryChannelAsItsOwnInstance : public testing::TestWithParam<RateCase> {};

// The input goes through the wrapper in random blocks, then each pair is cut out of the input,
// converted alone in one stream, and compared with the same channels of the wrapper's output.
// Because block sizes differ between the two paths, equality also shows that they do not influence
// the result.
TEST_P(EveryChannelAsItsOwnInstance, ForOneToEightChannels) {
    const RateCase c = GetParam();
    const uint32_t isz = kInSample[c.format];
    const uint32_t osz = kOutSample[c.format];
    constexpr uint32_t kFrames = 3000;

    for (uint32_t m = 1; m <= 8; ++m) {
        // Format, rates and channel count all enter the seed, which is printed so that a failure
        // can be matched to its data.
        const uint32_t seed = c.format * 1000003u + c.in_rate * 31u + c.out_rate * 7u + m;
        SCOPED_TRACE("channels " + std::to_string(m) + ", seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const Zelvor_Param p = stream_param(c.format, c.in_rate, c.out_rate, m);
        Wrapper w(p);
        ASSERT_TRUE(w.opened());

        const uint32_t in_frame = m * isz;
        const uint32_t out_frame = m * osz;
        const std::vector<unsigned char> in = random_frames(c.format, m, kFrames, rng);
        std::vector<unsigned char> out;
        std::size_t pos = 0;
        // The cap on calls turns a wrapper that stops consuming into a failed assertion below
        // instead of a test that hangs.
        for (int calls = 0; pos < in.size() && calls < 20000; ++calls) {
            // Blocks of 0 to 1499 frames plus a partial frame; until the first
            // output, room for the leading zero frames.
            const uint32_t block_frames = rng() % 1500;
            // Up to one byte less than a whole frame is added, so blocks often end inside a frame.
            const uint32_t block_extra = rng() % in_frame;
            const uint32_t offered = static_cast<uint32_t>(
                std::min<std::size_t>(block_frames * in_frame + block_extra, in.size() - pos));
            const uint32_t room_frames = (out.empty() ? 600 : 1) + rng() % 1500;
            // The output room also ends inside a frame most of the time; the wrapper must leave
            // that tail unused.
            const uint32_t room_extra = rng() % out_frame;
            const uint32_t room = room_frames * out_frame + room_extra;
            const CallResult r = w.process(in.data() + pos, offered, room);
            ASSERT_GE(r.consumed, 0);
            // Only whole frames may be taken. A partial frame stays in the stream and is offered
            // again, since pos moves by the consumed bytes alone.
            ASSERT_EQ(r.consumed % in_frame, 0u);
            // Consumed and left must account for each offered byte, or a caller following either
            // count would lose its place.
            ASSERT_EQ(r.consumed + r.left, offered);
            ASSERT_EQ(r.out.size() % out_frame, 0u);
            out.insert(out.end(), r.out.begin(), r.out.end());
            pos += static_cast<std::size_t>(r.consumed);
        }
        ASSERT_EQ(pos, in.size()) << "the stream was not consumed";
        const std::size_t out_frames = out.size() / out_frame;
        // Half of the nominal output is required: from 48000 to 16000, 3000 frames should give
        // about 1000, so more than 500 must appear. Without this bound the prefix comparison below
        // could pass on almost nothing.
        ASSERT_GT(out_frames, std::size_t{kFrames} * c.out_rate / c.in_rate / 2);
        ASSERT_TRUE(std::any_of(out.begin(), out.end(), [](unsigned char b) { return b != 0; }))
            << "nothing but silence came out";

        // Channels are grouped in twos from the start. Five channels give pairs at 0 and 2 and a
        // single channel at 4, where count falls to 1.
        for (uint32_t first = 0; first < m; first += 2) {
            const uint32_t count = std::min(2u, m - first);
            SCOPED_TRACE("instance for channels from " + std::to_string(first));
            const std::vector<unsigned char> ref =
                convert_single(p, count, pick_channels(in, m, isz, first, count));
            const std::vector<unsigned char> got = pick_channels(out, m, osz, first, count);
            // The reference had more room and may be longer, so the wrapper's output is compared
            // as a prefix of it. This check must come before std::mismatch, which reads the
            // reference as far as got extends.
            ASSERT_GE(ref.size(), got.size());
            const auto diff = std::mismatch(got.begin(), got.end(), ref.begin());
            EXPECT_TRUE(diff.first == got.end())
                << "first difference at output frame " << (diff.first - got.begin()) / (count * osz)
                << " of " << out_frames;
        }
    }
}

// Equal rates, a table-served pair up and one down, arbitrary ratios up and
// down, in every format.
std::vector<RateCase> rate_cases() {
    const uint32_t pairs[][2] = {
        {48000, 48000}, {44100, 48000}, {48000, 16000}, {44100, 47952}, {47952, 44100}};
    std::vector<RateCase> cases;
    // Four formats times five rate pairs make 20 parameter sets.
    for (uint32_t format = 0; format <= 3; ++format)
        for (const auto &pr : pairs) cases.push_back({format, pr[0], pr[1]});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RatesAndFormats, EveryChannelAsItsOwnInstance,
                         testing::ValuesIn(rate_cases()),
                         [](const testing::TestParamInfo<RateCase> &info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique; the result looks like format0_44100to48000.
                             return "format" + std::to_string(info.param.format) + "_" +
                                    std::to_string(info.param.in_rate) + "to" +
                                    std::to_string(info.param.out_rate);
                         });

// ---- Sizes -------------------------------------------------------------------

TEST(MultiChannelSizes, RecordPlusOneSlotPerInstance) {
    // Single-instance sizes: 19600 mono / 21652 stereo for 16-bit, 39064 /
    // 43168 for the 32-bit formats (and for any format code above 3).
    struct {
        // instances is the total bytes of all slots, not their number: five 16-bit channels need
        // two stereo slots and one mono slot, 2 * 21652 + 19600 = 62904. The last case shows that
        // a size query succeeds for format 4, with no scratch, although opening that format is
        // refused.
        uint32_t format, channels, out_channel, instances, scratch;
    } const cases[] = {
        {0, 1, 1, 19600, 8208},
        {0, 2, 2, 21652, 8208},
        {0, 4, 4, 2 * 21652, 8208},
        {0, 4, 1, 2 * 21652, 8208},  // out_channel is only tested for zero
        {0, 5, 5, 2 * 21652 + 19600, 8208},
        {1, 8, 8, 4 * 43168, 16416},
        {2, 3, 3, 43168 + 39064, 16416},
        {3, 7, 7, 3 * 43168 + 39064, 16416},
        {4, 2, 2, 43168, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + ", channels " +
                     std::to_string(c.channels));
        // The struct's own order is input rate, input channels, output rate, output channels,
        // format, unlike the argument order of stream_param.
        const Zelvor_Param p{44100, c.channels, 48000, c.out_channel, c.format};
        uint32_t size = 0;
        uint32_t scratch = 0;
        EXPECT_EQ(Zelvor_MultiChannel_GetBufferSize(&size, &scratch, &p), 0);
        EXPECT_EQ(size, sizeof(Zelvor_MultiInstance) + c.instances);
        // One scratch buffer serves all instances, so its size depends on the format and not on
        // the channel count.
        EXPECT_EQ(scratch, c.scratch);
    }
}

TEST(MultiChannelSizes, NullPointersWriteNothing) {
    const Zelvor_Param p = stream_param(0, 44100, 48000, 4);
    // The value 7 is a marker: it must survive each refused query, even where only the other
    // pointer is missing.
    uint32_t size = 7;
    uint32_t scratch = 7;
    EXPECT_EQ(Zelvor_MultiChannel_GetBufferSize(nullptr, &scratch, &p), -1);
    EXPECT_EQ(Zelvor_MultiChannel_GetBufferSize(&size, nullptr, &p), -1);
    EXPECT_EQ(Zelvor_MultiChannel_GetBufferSize(&size, &scratch, nullptr), -1);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(scratch, 7u);
}

// ---- Refusals ----------------------------------------------------------------

TEST(MultiChannelOpen, RefusalsWriteNothing) {
    struct {
        const char *what;
        Zelvor_Param p;
    } const cases[] = {
        {"no channels", {48000, 0, 44100, 2, 0}},
        {"nine channels", {48000, 9, 44100, 9, 0}},
        {"out_channel 0", {48000, 2, 44100, 0, 0}},
        {"pcm_format 4", {48000, 2, 44100, 2, 4}},
        {"input 50 times the output plus 1 Hz", {50001, 2, 1000, 2, 0}},
        {"output 50 times the input plus 1 Hz", {1000, 2, 50001, 2, 3}},
    };
    // A non-zero fill makes stray zeroing visible as well as other writes. Eight channels in a
    // 32-bit format already take 4 * 43168 = 172672 bytes for their slots.
    GuardedBuffer buffer(200000, 0x5A);  // more than any wrapper needs
    // The address of the test's own object serves as a marker that a successful open would not
    // store in the handle.
    void *const untouched = &buffer;
    const std::vector<unsigned char> before = buffer.snapshot();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        void *handle = untouched;
        EXPECT_EQ(Zelvor_MultiChannel_Open(&handle, buffer.data(), &c.p), -1);
        EXPECT_EQ(handle, untouched);
        EXPECT_TRUE(buffer.snapshot() == before);
    }

    // The parameters are valid from here on and each call spoils just one argument, so the refusal
    // can only come from that argument.
    const Zelvor_Param good = stream_param(0, 44100, 48000, 3);
    void *handle = untouched;
    EXPECT_EQ(Zelvor_MultiChannel_Open(nullptr, buffer.data(), &good), -1);
    EXPECT_EQ(Zelvor_MultiChannel_Open(&handle, nullptr, &good), -1);
    EXPECT_EQ(Zelvor_MultiChannel_Open(&handle, buffer.data(), nullptr), -1);
    EXPECT_EQ(Zelvor_MultiChannel_Open(&handle, buffer.data() + 4, &good), -1) << "misaligned";
    EXPECT_EQ(handle, untouched);
    EXPECT_TRUE(buffer.snapshot() == before);
    EXPECT_TRUE(buffer.guards_intact());
}

TEST(MultiChannelOpen, AcceptsTheLimits) {
    // These sit on the accepted side of the limits that RefusalsWriteNothing probes: 50000 to 1000
    // is exactly 50, while 50001 to 1000 is refused.
    const Zelvor_Param cases[] = {
        {50000, 8, 1000, 8, 3},  // exactly 50 times apart, eight channels
        {1000, 1, 50000, 1, 0},
        {48000, 2, 48000, 5, 2},  // any non-zero out_channel
    };
    for (const auto &p : cases) {
        SCOPED_TRACE("channels " + std::to_string(p.in_channel));
        Wrapper w(p);
        EXPECT_TRUE(w.opened());
        EXPECT_TRUE(w.work().guards_intact());
    }
}

TEST(MultiChannelProcess, RefusesMissingPointersAndUnopenedRecords) {
    Wrapper w(stream_param(0, 44100, 48000, 4));
    ASSERT_TRUE(w.opened());
    std::vector<unsigned char> in(4000, 1);
    // 8208 bytes is the scratch size for format 0, the format opened above.
    GuardedBuffer scratch(8208);
    GuardedBuffer out(8000, 0x33);
    const std::vector<unsigned char> state = w.work().snapshot();
    const std::vector<unsigned char> out_before = out.snapshot();
    // 4000 bytes are 500 whole frames and the output has room for 1000, so the sizes give no
    // reason to refuse and the missing pointer is what decides.
    uint32_t left = 4000;
    uint32_t room = 8000;
    void *h = w.handle();
    void *s = scratch.data();
    const unsigned char *i = in.data();
    void *o = out.data();
    const auto process = Zelvor_MultiChannel_Process;
    EXPECT_EQ(process(nullptr, s, i, &left, o, &room), -1) << "handle";
    EXPECT_EQ(process(h, nullptr, i, &left, o, &room), -1) << "scratch";
    EXPECT_EQ(process(h, s, nullptr, &left, o, &room), -1) << "input block";
    EXPECT_EQ(process(h, s, i, nullptr, o, &room), -1) << "input count";
    EXPECT_EQ(process(h, s, i, &left, nullptr, &room), -1) << "output block";
    EXPECT_EQ(process(h, s, i, &left, o, nullptr), -1) << "output count";
    // A record whose channel count was never written, as a failed open leaves it.
    GuardedBuffer blank(sizeof(Zelvor_MultiInstance), 0);
    EXPECT_EQ(process(blank.data(), s, i, &left, o, &room), -1) << "unopened record";
    // A refused call leaves both counts as they were, so the caller can repeat it with the same
    // variables.
    EXPECT_EQ(left, 4000u);
    EXPECT_EQ(room, 8000u);
    EXPECT_TRUE(out.snapshot() == out_before);
    EXPECT_TRUE(w.work().snapshot() == state);
}

TEST(MultiChannelProcess, ResetAndRetuningAreRefused) {
    Wrapper w(stream_param(2, 44100, 48000, 3));
    ASSERT_TRUE(w.opened());
    const std::vector<unsigned char> state = w.work().snapshot();
    // The handle is open and valid, so the refusal is the wrapper's fixed answer, not a reaction
    // to a bad argument.
    EXPECT_EQ(Zelvor_MultiChannel_Reset(w.handle()), -1);
    EXPECT_EQ(Zelvor_MultiChannel_SetSamplingRate(w.handle(), 32000), -1);
    EXPECT_EQ(Zelvor_MultiChannel_Reset(nullptr), -1);
    EXPECT_EQ(Zelvor_MultiChannel_SetSamplingRate(nullptr, 32000), -1);
    EXPECT_TRUE(w.work().snapshot() == state);
}

// ---- Counts ------------------------------------------------------------------

TEST(MultiChannelProcess, TrailingPartialFrameIsReportedBack) {
    // Four 16-bit channels: 8-byte frames, so 4001 bytes are 500 frames and
    // one byte.
    Wrapper w(stream_param(0, 44100, 48000, 4));
    ASSERT_TRUE(w.opened());
    std::mt19937 rng(4001);
    // 501 frames are 4008 bytes, so the odd byte offered below is still inside the vector.
    const std::vector<unsigned char> in = random_frames(0, 4, 501, rng);
    // Room for 2000 frames is far more than the roughly 544 that 500 input frames can yield at
    // this ratio, so only the partial frame can be left over.
    const CallResult r = w.process(in.data(), 4001, 2000 * 8);
    EXPECT_EQ(r.consumed, 4000);
    EXPECT_EQ(r.left, 1u);
    EXPECT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.size() % 8, 0u);
}

TEST(MultiChannelProcess, NoRoomConsumesNothing) {
    Wrapper w(stream_param(0, 44100, 48000, 4));
    ASSERT_TRUE(w.opened());
    const std::vector<unsigned char> in(4000, 0);
    const CallResult r = w.process(in.data(), 4000, 7);  // less than one 8-byte frame
    EXPECT_EQ(r.consumed, 0);
    // The whole block is handed back, so the caller can offer it again once there is room.
    EXPECT_EQ(r.left, 4000u);
    EXPECT_TRUE(r.out.empty());
}

TEST(MultiChannelProcess, EndsWhenThePairIsBeyondTheHistorysReach) {
    // 48:1 needs more look-behind than the history holds: the instances fill
    // their history and then neither consume nor produce, yet every call
    // must return.
    for (uint32_t format : {0u, 3u}) {
        SCOPED_TRACE("format " + std::to_string(format));
        // Three channels put a stereo and a mono instance in the same wrapper, and the two formats
        // cover both sample widths.
        Wrapper w(stream_param(format, 48000, 1000, 3));
        ASSERT_TRUE(w.opened());
        const uint32_t in_frame = 3 * kInSample[format];
        const std::vector<unsigned char> in(4096 * in_frame, 0);
        std::size_t consumed = 0;
        // Declared outside the loop because the last call's result is checked after it.
        CallResult r{};
        for (int call = 0; call < 4; ++call) {
            const uint32_t offered = static_cast<uint32_t>(in.size() - consumed);
            // There is room for 1000 output frames, so the lack of output is not caused by the
            // caller's buffer.
            r = w.process(in.data() + consumed, offered, 1000 * 3 * kOutSample[format]);
            ASSERT_GE(r.consumed, 0);
            EXPECT_EQ(r.consumed + r.left, offered);
            EXPECT_TRUE(r.out.empty());
            consumed += static_cast<std::size_t>(r.consumed);
        }
        // By the fourth call the history must be full; had the input kept flowing, this would be
        // non-zero.
        EXPECT_EQ(r.consumed, 0) << "the last call still consumed";
        EXPECT_LE(consumed, std::size_t{1024} * in_frame);
    }
}

// The same through the wrapper: its instances are retuned one by one through
// the handles in its record (the wrapper itself has no retune), from 48:1,
// whose reset leaves silence past the history's end, to about 3:1. Silence
// in every channel comes out as silence.
TEST(MultiChannelProcess, SilencePastTheHistoryStaysSilence) {
    for (uint32_t format = 0; format <= 3; ++format) {
        SCOPED_TRACE("format " + std::to_string(format));
        Wrapper w(stream_param(format, 48000, 1000, 5));
        // Five channels make three instances, which is why three handles are retuned below.
        ASSERT_TRUE(w.opened());
        const uint32_t in_frame = 5 * kInSample[format];
        const uint32_t out_frame = 5 * kOutSample[format];
        const std::vector<unsigned char> silence(2000 * in_frame, 0);
        EXPECT_TRUE(w.process(silence.data(), 1500 * in_frame, 100 * out_frame).out.empty());
        auto *mc = static_cast<Zelvor_MultiInstance *>(w.handle());
        // All three need the same new rate: instances running at different ratios would turn the
        // same input into different numbers of frames.
        for (void *h : {mc->handles[0], mc->handles[1], mc->handles[2]}) {
            ASSERT_EQ(Zelvor_SetSamplingRate(h, 3007), 0);
        }
        std::size_t written = 0;
        for (int call = 0; call < 3; ++call) {
            // The same block is offered each time without following the consumed count, which is
            // harmless because each byte of it is zero.
            const CallResult r = w.process(silence.data(), 2000 * in_frame, 500 * out_frame);
            EXPECT_EQ(r.out, std::vector<unsigned char>(r.out.size(), 0));
            written += r.out.size();
        }
        // This lower bound keeps the silence check from passing on empty output and requires
        // frames computed after the retune.
        EXPECT_GT(written, std::size_t{107} * out_frame) << "nothing beyond the leading zeros";
    }
}

}  // namespace
