// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The 32-bit block driver (pcm_format 1 to 3) through Zelvor_Process: the
// one-frame delay of the bypass copy, staging only what the output room
// needs, the format conversions seen at the output, the copy right after a
// retune to equal rates, and the shared driver behaviour of driver_decisions.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "driver_decisions.h"
#include "driver_harness.h"
#include "roduvivir32.h"

namespace drive {
namespace {

INSTANTIATE_TEST_SUITE_P(Width32, DriverDecisions, ::testing::Values(1u, 2u, 3u));

std::vector<int32_t> samples32(const Bytes &b) {
    std::vector<int32_t> s(b.size() / 4);
    std::memcpy(s.data(), b.data(), s.size() * 4);
    return s;
}

const std::vector<int32_t> kSix = {2147483647, -2147483647 - 1, 123456789, -987654321, 5, -6};

// Equal rates, format 3, mono: the output is the input one frame late, led by
// one zero frame.
TEST(Driver32, EqualRatesDelayByOneFrame) {
    Converter c(48000, 48000, 1, 1, 3);
    const Bytes in = bytes_of(kSix);
    const Call a = c.process(in.data(), 16, 32);
    EXPECT_EQ(a.result, 16);
    EXPECT_EQ(a.left, 0u);
    EXPECT_EQ(samples32(a.out), (std::vector<int32_t>{0, kSix[0], kSix[1], kSix[2]}));
    const Call b = c.process(in.data() + 16, 8, 32);
    EXPECT_EQ(b.result, 8);
    EXPECT_EQ(samples32(b.out), (std::vector<int32_t>{kSix[3], kSix[4]}));
}

// 100 frames with room for 10: the need limits staging to 11 frames, then to
// 9 on the next call.
TEST(Driver32, StagesOnlyWhatTheRoomNeeds) {
    const Layout l{3, 1, 1};
    const Bytes in = random_input(l, 100, 100);
    const std::vector<int32_t> x = samples32(in);
    Converter c(48000, 48000, 1, 1, 3);
    const Call a = c.process(in.data(), 400, 40);
    EXPECT_EQ(a.result, 44);
    EXPECT_EQ(a.left, 356u);
    std::vector<int32_t> want = {0};
    want.insert(want.end(), x.begin(), x.begin() + 9);
    EXPECT_EQ(samples32(a.out), want);

    const Call b = c.process(in.data() + 44, 356, 40);
    EXPECT_EQ(b.result, 36);
    EXPECT_EQ(b.left, 320u);
    EXPECT_EQ(samples32(b.out), std::vector<int32_t>(x.begin() + 9, x.begin() + 19));
}

// One frame opens no window: nothing is written and the leading zero frame is
// still due; the next frame brings it and the first frame out.
TEST(Driver32, OneFrameWritesNothing) {
    Converter c(48000, 48000, 1, 1, 3);
    const Bytes in = bytes_of(kSix);
    const Call a = c.process(in.data(), 4, 32);
    EXPECT_EQ(a.result, 4);
    EXPECT_TRUE(a.out.empty());
    EXPECT_EQ(c.inst()->first_block, 1u);
    const Call b = c.process(in.data() + 4, 4, 32);
    EXPECT_EQ(b.result, 4);
    EXPECT_EQ(samples32(b.out), (std::vector<int32_t>{0, kSix[0]}));
}

// Format 1, stereo: 16-bit frames come out scaled by 65536, one frame late.
TEST(Driver32, SixteenBitInputScaledTo32Bit) {
    const std::vector<int16_t> in = {-32768, 32767, 1000, -3000, 7, -1};
    Converter c(48000, 48000, 2, 2, 1);
    const Call r = c.process(bytes_of(in).data(), 12, 64);
    EXPECT_EQ(r.result, 12);
    ASSERT_EQ(r.out.size(), 24u);
    EXPECT_EQ(samples32(r.out), (std::vector<int32_t>{0, 0, -32768 * 65536, 32767 * 65536,
                                                       1000 * 65536, -3000 * 65536}));
}

// Format 2, mono: the 24-bit value is scaled by 256 and the word's top byte
// drops out, so 0x12800000 is the most negative 24-bit value.
TEST(Driver32, TwentyFourBitWordsLoseTheirTopByte) {
    const std::vector<int32_t> in = {0x00400000, 0x12800000, 0};
    Converter c(48000, 48000, 1, 1, 2);
    const Call r = c.process(bytes_of(in).data(), 12, 32);
    EXPECT_EQ(r.result, 12);
    EXPECT_EQ(samples32(r.out), (std::vector<int32_t>{0, 0x40000000, -2147483647 - 1}));
}

// A retune to the output rate starts a glide, but equal rates copy: the very
// next stage is the bypass copy, which leaves the glide count alone.
TEST(Driver32, CopyRightAfterARetuneToEqualRates) {
    for (uint32_t format : {1u, 3u}) {
        SCOPED_TRACE(format);
        const Layout l{format, 1, 1};
        Converter c(44100, 48000, 1, 1, format);
        const Bytes input = random_input(l, 3000, 31);
        StagedStream s(c, input);
        uint64_t offset = 0;
        feed(c, s, input, offset, 300, 400, 1);
        ASSERT_EQ(Zelvor_SetSamplingRate(c.handle(), 48000), 0);
        ASSERT_EQ(c.inst()->gliding, 1u);
        for (int stage = 0; stage < 3; ++stage) {
            const StageCheck st = expect_stage_kernel(c, s, input, offset, 100 * l.in_frame(), 400,
                                                      Kernel::Copy, Kernel::Interp);
            offset += static_cast<uint32_t>(st.call.result);
            EXPECT_TRUE(st.distinguishable);
            EXPECT_FALSE(st.call.out.empty());
            EXPECT_EQ(c.inst()->gliding, 1u);
            EXPECT_EQ(c.inst()->glide_left, 960u);
            s.expect_history(c);
        }
    }
}

// 48000 -> 1000 Hz mono, format 1: the reset leaves 1682 frames of silence,
// 1682 - 1024 of them past the history's end. Four calls consume nothing;
// after the retune to 3007 Hz (hist_need 107) the stuck history is realigned
// and the call stages 382 frames: 107 leading zeros, then the glide from 48:1
// toward 3.007:1 (about 2.25 less per frame) writes 8 frames before its
// position (45.75, 89.25, ... 273, then 303) leaves the window of
// 489 - 2 x 107 = 275 frames. All 115 frames are silence.
TEST(Driver32, RetuneIntoReachAfterSilencePastTheHistory) {
    Converter c(48000, 1000, 1, 1, 1);
    ASSERT_EQ(c.inst()->hist_need, 1682u);
    const Bytes silence(4028, 0);
    for (const auto &[in, room] :
         {std::pair{4028u, 120u}, {2936u, 132u}, {464u, 28u}, {2200u, 160u}}) {
        const Call r = c.process(silence.data(), in, room);
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(r.out.empty());
    }
    ASSERT_EQ(Zelvor_SetSamplingRate(c.handle(), 3007), 0);
    ASSERT_EQ(c.inst()->hist_need, 107u);
    const Call r = c.process(silence.data(), 764, 3412);
    EXPECT_EQ(r.result, 764);
    EXPECT_EQ(r.out, Bytes(115 * 4, 0));
}

// With much input and little room a call stages about what its room needs:
// the history never holds more than hist_need + the estimate ahead of the
// position, so consumption follows the output.
TEST(Driver32, NeedEstimateFollowsTheRoom) {
    const Layout l{3, 1, 1};
    const Bytes input = random_input(l, 20000, 77);
    Converter c(44100, 48000, 1, 1, 3);
    StagedStream s(c, input);
    const uint32_t est = 100 * 44100 / 48000;
    const uint32_t need = c.inst()->hist_need;
    uint64_t offset = 0;
    uint64_t produced = 0;
    for (int i = 0; i < 40; ++i) {
        const uint32_t offered = static_cast<uint32_t>(std::min<uint64_t>(16000, input.size() - offset));
        const Call r = c.process(input.data() + offset, offered, 400);
        offset += static_cast<uint32_t>(r.result);
        s.consumed(static_cast<uint32_t>(r.result));
        produced += r.out.size() / 4;
        EXPECT_EQ(r.out.size(), 400u);
        EXPECT_LE(static_cast<uint32_t>(r.result) / 4, est + 2 * need) << "call " << i;
        EXPECT_LE(c.inst()->hist_fill - c.inst()->hist_base, need + est) << "call " << i;
        s.expect_history(c);
    }
    // Consumed: the position the outputs reached plus what lies ahead of it.
    const double reached = static_cast<double>(produced - need) * 44100.0 / 48000.0;
    EXPECT_NEAR(static_cast<double>(offset / 4), reached, need + est + 2.0);
}

// Both rates 0: the estimate takes the room, and the instance converts
// exactly as an equal-rate one does.
TEST(Driver32, ZeroRatesConvertAsEqualRates) {
    for (uint32_t format : {1u, 2u, 3u}) {
        for (uint32_t channels : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << channels << " channels");
            const Layout l{format, channels, channels};
            const Bytes input = random_input(l, 3000, 5 + format);
            Converter zero(0, 0, channels, channels, format);
            Converter equal(48000, 48000, channels, channels, format);
            Rng rng(99);
            uint64_t oz = 0;
            uint64_t oe = 0;
            for (int i = 0; i < 60 && oz < input.size(); ++i) {
                const uint32_t in = static_cast<uint32_t>(
                    std::min<uint64_t>(rng.between(1, 300) * l.in_frame(), input.size() - oz));
                const uint32_t room = rng.between(1, 300) * l.out_frame();
                const Call a = zero.process(input.data() + oz, in, room);
                const Call b = equal.process(input.data() + oe, in, room);
                ASSERT_EQ(a.result, b.result) << "call " << i;
                ASSERT_EQ(a.out, b.out) << "call " << i;
                oz += static_cast<uint32_t>(a.result);
                oe += static_cast<uint32_t>(b.result);
            }
        }
    }
}

// Room for 5 frames where 18 leading zero frames are due (44100 -> 48000,
// format 3): the estimate 4 stages 22 frames, 5 zero frames are written and
// the kernel gets no room.
TEST(Driver32, LeadingZerosWithRoomForFive) {
    const Layout l{3, 1, 1};
    const Bytes input = random_input(l, 100, 6);
    Converter c(44100, 48000, 1, 1, 3);
    const Call r = c.process(input.data(), 400, 20);
    EXPECT_EQ(r.result, 88);
    EXPECT_EQ(r.left, 312u);
    EXPECT_EQ(r.out, Bytes(20, 0));
    EXPECT_EQ(c.inst()->first_block, 0u);
    EXPECT_EQ(c.inst()->hist_fill, 40u);
    EXPECT_EQ(c.inst()->hist_base, 18u);
}

}  // namespace
}  // namespace drive
