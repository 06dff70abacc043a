// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The 16-bit block driver (pcm_format 0) through Zelvor_Process: the stage
// loop's counts and history on worked examples, the staging layouts, and the
// shared driver behaviour of driver_decisions.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver_decisions.h"
#include "driver_harness.h"
#include "roduvivir32.h"

namespace drive {
namespace {

INSTANTIATE_TEST_SUITE_P(Width16, DriverDecisions, ::testing::Values(0u));

std::vector<int16_t> samples16(const Bytes &b) {
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// Outputs of the 44100 -> 48000 table kernel from phase 0 while its position
// stays below `frames` input frames: output j lies at j * 147/160 frames and
// is written while ceil(j * 147/160) < frames.
uint32_t outputs_before(uint32_t frames) { return (frames - 1) * 160 / 147 + 1; }

// 44100 -> 48000 stereo, 4096 bytes in with room for 4800: 1006 frames are
// staged behind the reset's 18 silent frames, 18 zero frames lead the output,
// the kernel walks 988 frames, then the last 18 input frames in a second stage.
TEST(Driver16, WalkThrough44100To48000Stereo) {
    const Layout l{0, 2, 2};
    const Bytes input = random_input(l, 1024, 44100);
    const uint32_t total = 18 + outputs_before(1006);
    ASSERT_EQ(total, 1112u);

    Converter c(44100, 48000, 2, 2, 0);
    const Call r = c.process(input.data(), 4096, 4800);
    EXPECT_EQ(r.result, 4096);
    EXPECT_EQ(r.left, 0u);
    ASSERT_EQ(r.out.size(), total * 4u);
    EXPECT_EQ(Bytes(r.out.begin(), r.out.begin() + 18 * 4), Bytes(18 * 4, 0));
    EXPECT_EQ(c.inst()->hist_fill, 36u);
    EXPECT_EQ(c.inst()->hist_base, 18u);
    EXPECT_EQ(c.inst()->first_block, 0u);
    // Output j sits j * 147/160 frames on: phase (-1176 j) mod 1280 before the
    // current frame, and frac_pos advanced by cur_ratio per kernel output.
    const int64_t outs = total - 18;
    EXPECT_EQ(c.inst()->phase, static_cast<int32_t>(((-1176 * outs) % 1280 + 1280) % 1280));
    EXPECT_EQ(c.inst()->frac_pos, static_cast<uint32_t>((outs * 30828134ull) % (1u << 25)));

    // The same stream with the stages made visible: 1006 frames give the first
    // stage (window 988), the last 18 the second (window 18).
    Converter split(44100, 48000, 2, 2, 0);
    const Call a = split.process(input.data(), 1006 * 4, 4800);
    EXPECT_EQ(a.result, 1006 * 4);
    EXPECT_EQ(a.out.size(), (18 + outputs_before(988)) * 4u);
    EXPECT_EQ(outputs_before(988), 1075u);
    EXPECT_EQ(split.inst()->hist_fill, 36u);
    const Call b = split.process(input.data() + 1006 * 4, 18 * 4, 4800);
    EXPECT_EQ(b.result, 18 * 4);
    EXPECT_EQ(b.out.size(), (outputs_before(1006) - outputs_before(988)) * 4u);
    EXPECT_EQ(split.inst()->hist_fill, 36u);
    EXPECT_EQ(split.inst()->hist_base, 18u);
    Bytes joined = a.out;
    joined.insert(joined.end(), b.out.begin(), b.out.end());
    EXPECT_EQ(joined, r.out);
}

// Equal rates, mono: one leading zero frame, the reset's silent frame, then
// the input delayed by one frame; the last two input frames stay behind.
TEST(Driver16, EqualRatesMonoFirstCall) {
    std::vector<int16_t> in(200);
    for (int i = 0; i < 200; ++i) in[i] = static_cast<int16_t>(1000 + 37 * i);
    const Bytes input = bytes_of(in);
    Converter c(48000, 48000, 1, 1, 0);
    const Call r = c.process(input.data(), 200, 200);
    EXPECT_EQ(r.result, 200);
    EXPECT_EQ(r.left, 0u);
    std::vector<int16_t> want = {0, 0};
    want.insert(want.end(), in.begin(), in.begin() + 98);
    EXPECT_EQ(samples16(r.out), want);
    EXPECT_EQ(c.inst()->hist_fill, 2u);
    EXPECT_EQ(c.inst()->hist_base, 1u);
    EXPECT_EQ(static_cast<const int16_t *>(c.inst()->history)[0], in[98]);
    EXPECT_EQ(static_cast<const int16_t *>(c.inst()->history)[1], in[99]);

    const Call next = c.process(input.data() + 200, 200, 200);
    EXPECT_EQ(next.result, 200);
    EXPECT_EQ(samples16(next.out), std::vector<int16_t>(in.begin() + 98, in.begin() + 198));
}

// A first call too short to open a window writes nothing, consumes all its
// input and keeps it: the next call goes on as if both had been one.
TEST(Driver16, FirstCallTooShortForAWindowIsKept) {
    const Layout l{0, 2, 2};
    const Bytes input = random_input(l, 600, 9);
    Converter whole(44100, 48000, 2, 2, 0);
    const Call ref = whole.process(input.data(), 600 * 4, 2000 * 4);

    Converter c(44100, 48000, 2, 2, 0);
    const Call first = c.process(input.data(), 10 * 4, 2000 * 4);
    EXPECT_EQ(first.result, 40);
    EXPECT_EQ(first.left, 0u);
    EXPECT_TRUE(first.out.empty());
    EXPECT_EQ(c.inst()->first_block, 1u);
    EXPECT_EQ(c.inst()->hist_fill, 28u);
    const Call rest = c.process(input.data() + 40, 590 * 4, 2000 * 4);
    EXPECT_EQ(rest.result, 590 * 4);
    EXPECT_EQ(rest.out, ref.out);
}

// Stereo into mono is the floor of the mean; mono into stereo duplicates;
// stereo into stereo keeps the channels apart. Equal rates show the staged
// samples directly, after the leading zero frame and the reset's silent frame.
TEST(Driver16, StagingLayouts) {
    {
        const std::vector<int16_t> in = {32767, 32767, -32768, -32768, -3, 0, 0, 0, 0, 0};
        Converter c(48000, 48000, 2, 1, 0);
        const Call r = c.process(bytes_of(in).data(), 20, 20);
        EXPECT_EQ(samples16(r.out), (std::vector<int16_t>{0, 0, 32767, -32768, -2}));
    }
    {
        const std::vector<int16_t> in = {5, -7, 9, 0, 0};
        Converter c(48000, 48000, 1, 2, 0);
        const Call r = c.process(bytes_of(in).data(), 10, 40);
        EXPECT_EQ(samples16(r.out), (std::vector<int16_t>{0, 0, 0, 0, 5, 5, -7, -7, 9, 9}));
    }
    {
        const std::vector<int16_t> in = {5, -7, 9, 11, -32768, 32767, 0, 0, 0, 0};
        Converter c(48000, 48000, 2, 2, 0);
        const Call r = c.process(bytes_of(in).data(), 20, 40);
        EXPECT_EQ(samples16(r.out), (std::vector<int16_t>{0, 0, 0, 0, 5, -7, 9, 11, -32768, 32767}));
    }
}

// When the room is smaller than the window, the kernel stops at the room, the
// frames it did not reach stay in the history and the input the history could
// not take is reported not consumed; the next call carries on seamlessly.
TEST(Driver16, RoomSmallerThanTheWindow) {
    const Layout l{0, 1, 1};
    const Bytes input = random_input(l, 2000, 13);
    Converter c(44100, 48000, 1, 1, 0);
    const Call r = c.process(input.data(), 4000, 200);
    EXPECT_EQ(r.result, 1006 * 2);
    EXPECT_EQ(r.left, 994u * 2);
    EXPECT_EQ(r.out.size(), 200u);
    // 82 kernel outputs move the position on to ceil(82 * 147/160) = 76.
    EXPECT_EQ(c.inst()->hist_fill, 1024u - 76);
    EXPECT_EQ(c.inst()->hist_base, 18u);

    Converter whole(44100, 48000, 1, 1, 0);
    const Call ref = whole.process(input.data(), 4000, 6000);
    ASSERT_EQ(ref.result, 4000);
    Bytes out = r.out;
    const Call more = c.process(input.data() + r.result, r.left, 6000);
    EXPECT_EQ(more.result, static_cast<int32_t>(r.left));
    out.insert(out.end(), more.out.begin(), more.out.end());
    EXPECT_EQ(out, ref.out);
}

// Room for 5 frames where 18 leading zero frames are due: 5 are written, the
// call stages all 100 frames, and the kernel gets no room.
TEST(Driver16, LeadingZerosWithRoomForFive) {
    const Layout l{0, 1, 1};
    const Bytes input = random_input(l, 100, 6);
    Converter c(44100, 48000, 1, 1, 0);
    const Call r = c.process(input.data(), 200, 10);
    EXPECT_EQ(r.result, 200);
    EXPECT_EQ(r.left, 0u);
    EXPECT_EQ(r.out, Bytes(10, 0));
    EXPECT_EQ(c.inst()->first_block, 0u);
    EXPECT_EQ(c.inst()->hist_fill, 118u);
    EXPECT_EQ(c.inst()->hist_base, 18u);
}

// At ratio 0 the interpolator never moves: every call fills its room with the
// silent frame in front of the position and then returns.
TEST(Driver16, ZeroRatesWriteSilenceAndReturn) {
    const Layout l{0, 1, 1};
    const Bytes input = random_input(l, 3000, 7);
    Converter c(0, 0, 1, 1, 0);
    uint64_t offset = 0;
    for (int i = 0; i < 4; ++i) {
        const Call r = c.process(input.data() + offset, 1200, 300);
        offset += static_cast<uint32_t>(r.result);
        EXPECT_EQ(r.out, Bytes(300, 0));
        EXPECT_LE(c.inst()->hist_fill, 1024u);
    }
    EXPECT_EQ(offset, 1023u * 2) << "the history takes 1023 frames behind the silent one";
}

}  // namespace
}  // namespace drive
