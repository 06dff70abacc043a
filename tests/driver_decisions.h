// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Behaviour both block drivers share where the plain stage loop would break:
// leading zeros that do not fit the room, pairs beyond the history's reach,
// the history across rate changes, glides at output rates below 50 Hz, rates
// of 0, missing pointers and empty counts. Each file that includes this
// instantiates DriverDecisions with the pcm_format values of its driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "driver_harness.h"
#include "roduvivir32.h"

namespace drive {

class DriverDecisions : public ::testing::TestWithParam<uint32_t> {
protected:
    uint32_t format() const { return GetParam(); }
    Layout mono() const { return {format(), 1, 1}; }
};

// Feeds `input` from `offset` in calls of in_frames with room_frames of room,
// checking the history after each; returns the concatenated output.
inline Bytes feed(Converter &c, StagedStream &s, const Bytes &input, uint64_t &offset,
                  uint32_t in_frames, uint32_t room_frames, uint32_t calls) {
    const Layout &l = c.layout();
    Bytes out;
    for (uint32_t i = 0; i < calls && offset < input.size() && !::testing::Test::HasFatalFailure(); ++i) {
        const uint32_t n = static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{in_frames} * l.in_frame(), input.size() - offset));
        SCOPED_TRACE(testing::Message() << "call " << i << " of " << calls << " with room " << room_frames
                                        << ", history before: fill " << c.inst()->hist_fill << ", base "
                                        << c.inst()->hist_base << ", need " << c.inst()->hist_need);
        const Call call = c.process(input.data() + offset, n, room_frames * l.out_frame());
        offset += static_cast<uint32_t>(call.result);
        s.consumed(static_cast<uint32_t>(call.result));
        out.insert(out.end(), call.out.begin(), call.out.end());
        s.expect_history(c);
    }
    return out;
}

// With room for fewer frames than the leading zeros, only the zeros that fit
// are written and the rest are skipped: the stream goes on exactly as it would
// have after all of them.
TEST_P(DriverDecisions, LeadingZerosThatDoNotFitTheRoomAreSkipped) {
    const Layout l = mono();
    const Bytes input = random_input(l, 1000, 11);
    Converter whole(44100, 48000, 1, 1, format());
    const Call ref = whole.process(input.data(), static_cast<uint32_t>(input.size()), 2000 * l.out_frame());
    ASSERT_EQ(static_cast<size_t>(ref.result), input.size());

    Converter c(44100, 48000, 1, 1, format());
    ASSERT_EQ(c.inst()->hist_need, 18u);
    const Call first = c.process(input.data(), 100 * l.in_frame(), 5 * l.out_frame());
    ASSERT_EQ(first.out.size(), 5u * l.out_frame());
    EXPECT_EQ(first.out, Bytes(5u * l.out_frame(), 0));
    EXPECT_EQ(c.inst()->first_block, 0u);

    Bytes rest = first.out;
    uint64_t offset = static_cast<uint32_t>(first.result);
    const Call second = c.process(input.data() + offset, static_cast<uint32_t>(input.size() - offset),
                                  2000 * l.out_frame());
    EXPECT_EQ(offset + static_cast<uint32_t>(second.result), input.size());
    rest.insert(rest.end(), second.out.begin(), second.out.end());

    Bytes want = ref.out;
    want.erase(want.begin(), want.begin() + 13 * l.out_frame());
    EXPECT_EQ(rest, want);
}

// Pairs whose hist_need is 512 or more can never open a window: the history
// fills to its 1024 frames, and from then on every call returns at once,
// consuming and writing nothing.
TEST_P(DriverDecisions, PairsBeyondTheHistoryEndEveryCall) {
    struct Pair {
        uint32_t in, out;
    };
    // table 32:1, arbitrary 15.5:1, arbitrary with hist_need exactly 512,
    // table 49:1, arbitrary 48:1 (hist_need beyond the history itself)
    for (const Pair p : {Pair{48000, 1500}, Pair{48000, 3100}, Pair{14580, 1000}, Pair{44100, 900},
                         Pair{48000, 1000}}) {
        SCOPED_TRACE(testing::Message() << p.in << " -> " << p.out);
        Converter c(p.in, p.out, 1, 1, format());
        const uint32_t need = c.inst()->hist_need;
        ASSERT_GE(need, 512u);
        const Layout l = mono();
        const Bytes input = random_input(l, 2000, 5);
        StagedStream s(c, input);
        const uint32_t fits = need < 1024 ? 1024 - need : 0;
        uint64_t offset = 0;
        for (int call = 0; call < 3; ++call) {
            const Call r = c.process(input.data() + offset, 600 * l.in_frame(), 600 * l.out_frame());
            EXPECT_EQ(static_cast<uint32_t>(r.result), (call == 0 ? std::min(600u, fits) : 0u) * l.in_frame());
            EXPECT_TRUE(r.out.empty());
            offset += static_cast<uint32_t>(r.result);
            s.consumed(static_cast<uint32_t>(r.result));
            s.expect_history(c);
        }
        EXPECT_EQ(c.inst()->first_block, 1u);
    }
}

// A retune that raises hist_need, followed by a stage whose kernel advances
// less than the rise: the history is realigned so that hist_need frames lie in
// front of the new position, the missing ones supplied as silence in front of
// every frame that was there.
TEST_P(DriverDecisions, RaisedNeedWithLittleAdvanceGetsSilentLookBehind) {
    const Layout l = mono();
    Converter c(44100, 48000, 1, 1, format());
    const Bytes input = random_input(l, 3000, 21);
    StagedStream s(c, input);
    uint64_t offset = 0;
    feed(c, s, input, offset, 200, 400, 1);
    ASSERT_EQ(c.inst()->hist_base, 18u);

    ASSERT_EQ(Zelvor_SetSamplingRate(c.handle(), 96000), 0);
    const uint32_t need = c.inst()->hist_need;
    ASSERT_EQ(need, 35u);
    const uint32_t fill = c.inst()->hist_fill;
    const Call r = c.process(input.data() + offset, 10 * l.in_frame(), 1 * l.out_frame());
    offset += static_cast<uint32_t>(r.result);
    s.consumed(static_cast<uint32_t>(r.result));
    ASSERT_EQ(r.out.size(), l.out_frame());
    ASSERT_EQ(static_cast<uint32_t>(r.result), 10 * l.in_frame());

    // F'' = F' - B - K + N when nothing is cut off; K is the kernel's advance.
    const int64_t advance = int64_t{fill} + 10 - 18 + need - c.inst()->hist_fill;
    ASSERT_GE(advance, 0);
    ASSERT_LE(advance, 1) << "one output below 2:1 advances at most one frame";
    EXPECT_EQ(c.inst()->hist_base, need);
    const int64_t silent = need - 18 - advance;
    for (int64_t j = 0; j < silent; ++j) EXPECT_EQ(history_sample(c.inst(), l, j), 0) << j;
    s.expect_history(c, silent);

    feed(c, s, input, offset, 100, 50, 40);

    // The first stages after the rise are offered far more input than fits and
    // little room: the history fills, and the rebuild keeps as much of the
    // raised look-behind as fits.
    Converter big(44100, 48000, 1, 1, format());
    StagedStream t(big, input);
    uint64_t at = 0;
    feed(big, t, input, at, 200, 400, 1);
    ASSERT_EQ(Zelvor_SetSamplingRate(big.handle(), 144000), 0);  // 3:1, hist_need 52
    for (uint32_t room : {1u, 1u, 3u, 50u, 400u}) {
        feed(big, t, input, at, 2000, room, 1);
        EXPECT_LE(big.inst()->hist_fill, 1024u);
    }
}

// A retune that raises hist_need while the history is nearly full: stages
// that advance too little for the whole raised look-behind to fit keep as much
// of it as fits, so the history never holds more than 1024 frames, no staged
// frame is dropped, and the base climbs from the old one to hist_need.
TEST_P(DriverDecisions, RaisedNeedWithAFullHistoryDropsNoStagedFrame) {
    const Layout l = mono();
    Converter c(16000, 48000, 1, 1, format());
    const Bytes input = sine_input(l, 30000, 400.0, 0.9);
    StagedStream s(c, input);
    uint64_t offset = 0;
    Bytes out = feed(c, s, input, offset, 400, 400, 1);

    ASSERT_EQ(Zelvor_SetSamplingRate(c.handle(), 144000), 0);  // 3:1, hist_need 52
    Bytes more = feed(c, s, input, offset, 600, 300, 2);
    out.insert(out.end(), more.begin(), more.end());
    more = feed(c, s, input, offset, 600, 10, 1);
    out.insert(out.end(), more.begin(), more.end());
    ASSERT_GE(c.inst()->hist_fill, 990u) << "the scenario needs a nearly full history";

    ASSERT_EQ(Zelvor_SetSamplingRate(c.handle(), 288000), 0);  // 6:1, hist_need 103
    ASSERT_EQ(c.inst()->hist_need, 103u);
    uint32_t base = c.inst()->hist_base;
    for (uint32_t room : {1u, 1u, 2u, 5u, 100u}) {
        more = feed(c, s, input, offset, 600, room, 1);
        out.insert(out.end(), more.begin(), more.end());
        ASSERT_LE(c.inst()->hist_fill, 1024u);
        EXPECT_GE(c.inst()->hist_base, base);
        EXPECT_LE(c.inst()->hist_base, 103u);
        base = c.inst()->hist_base;
    }
    EXPECT_EQ(base, 103u);
    more = feed(c, s, input, offset, 600, 200, 30);
    out.insert(out.end(), more.begin(), more.end());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(c.inst()->gliding, 0u);

    // The steepest steady output is at the final 6:1; a dropped run of frames
    // would show as a larger step.
    const std::vector<int64_t> y = samples_of(out, format());
    const int64_t steady = largest_step(y, 1, 0, y.size() - 1000, y.size());
    ASSERT_GT(steady, 0);
    EXPECT_LE(largest_step(y, 1, 0, 200, y.size()), 2 * steady);
}

// A glide from 3:1 back to equal rates: the interpolator's last advance of a
// stage may jump three frames while only one frame of look-behind is kept.
// Its window is cut short so the fill never goes negative, and the output
// stays continuous.
TEST_P(DriverDecisions, GlideFromThreeToOneStaysInsideTheHistory) {
    const Layout l = mono();
    for (uint32_t first_room : {1u, 2u, 3u, 5u, 8u, 13u, 40u}) {
        SCOPED_TRACE(testing::Message() << "room after the retune " << first_room);
        Converter c(48000, 16000, 1, 1, format());
        const Bytes input = sine_input(l, 16000, 480.0);
        StagedStream s(c, input);
        uint64_t offset = 0;
        Bytes out = feed(c, s, input, offset, 1100, 400, 3);
        const size_t steady_end = out.size() / l.out_frame();

        ASSERT_EQ(Zelvor_SetSamplingRate(c.handle(), 16000), 0);
        ASSERT_EQ(c.inst()->hist_need, 1u);
        for (uint32_t room : {first_room, 1000u, 1000u, 1000u, 1000u, 1000u, 1000u, 1000u}) {
            // 16-bit interpolates from here on, 32-bit copies: either way the
            // position must move exactly as the kernel's own rule says.
            const int64_t from = s.position(c);
            Glide g = glide_of(c.inst());
            const Bytes more = feed(c, s, input, offset, 1100, room, 1);
            ASSERT_FALSE(HasFatalFailure());
            out.insert(out.end(), more.begin(), more.end());
            const uint64_t n = more.size() / l.out_frame();
            EXPECT_EQ(s.position(c) - from, static_cast<int64_t>(format() == 0 ? walk(g, n) : n));
            if (format() == 0) {
                EXPECT_EQ(c.inst()->frac_pos, g.frac);
                EXPECT_EQ(c.inst()->cur_ratio, g.ratio);
            }
            EXPECT_LE(c.inst()->hist_fill, 1024u);
            EXPECT_EQ(c.inst()->hist_base, c.inst()->hist_need);
        }
        const std::vector<int64_t> y = samples_of(out, format());
        const int64_t steady = largest_step(y, 1, 0, 200, steady_end);
        ASSERT_GT(steady, 0);
        EXPECT_LE(largest_step(y, 1, 0, 200, y.size()), 2 * steady);
    }
}

// With an output rate below 50 Hz the glide has 0 frames, but it is still
// ended only by a stage that ran a kernel: a stage that only stages leaves it
// on, the next kernel stage interpolates at the new ratio from the old base,
// and the path's own kernel starts only once hist_need frames lie in front.
TEST_P(DriverDecisions, GlideBelowFiftyHzEndsOnlyAfterAKernelStage) {
    const Layout l = mono();
    Converter c(30, 40, 1, 1, format());
    ASSERT_EQ(c.inst()->hist_need, 18u);
    ASSERT_EQ(Zelvor_SetSamplingRate(c.handle(), 50), 0);
    EXPECT_EQ(c.inst()->glide_left, 0u);
    EXPECT_EQ(c.inst()->gliding, 1u);
    ASSERT_EQ(c.inst()->hist_need, 23u);
    ASSERT_EQ(c.inst()->tap_count, 22u);

    const Bytes input = random_input(l, 2000, 3);
    StagedStream s(c, input);
    const Call tiny = c.process(input.data(), 2 * l.in_frame(), 100 * l.out_frame());
    ASSERT_EQ(static_cast<uint32_t>(tiny.result), 2 * l.in_frame());
    EXPECT_TRUE(tiny.out.empty());
    s.consumed(static_cast<uint32_t>(tiny.result));
    EXPECT_EQ(c.inst()->gliding, 1u) << "a stage without a kernel ended the glide";
    EXPECT_EQ(c.inst()->hist_base, 18u);

    uint64_t offset = static_cast<uint32_t>(tiny.result);
    StageCheck st = expect_stage_kernel(c, s, input, offset, 100 * l.in_frame(), 400, Kernel::Interp);
    offset += static_cast<uint32_t>(st.call.result);
    ASSERT_FALSE(st.call.out.empty());
    EXPECT_EQ(st.call.out.size() % l.out_frame(), 0u);
    EXPECT_EQ(Bytes(st.call.out.begin(), st.call.out.begin() + 23 * l.out_frame()),
              Bytes(23 * l.out_frame(), 0));
    EXPECT_EQ(c.inst()->gliding, 0u);
    EXPECT_EQ(c.inst()->hist_base, 23u);
    EXPECT_EQ(c.inst()->cur_ratio, c.inst()->target_ratio);
    s.expect_history(c);

    for (int i = 0; i < 3; ++i) {
        ASSERT_GE(c.inst()->hist_base, c.inst()->tap_count + 1);
        st = expect_stage_kernel(c, s, input, offset, 100 * l.in_frame(), 400, Kernel::Table,
                                 Kernel::Interp);
        EXPECT_TRUE(st.distinguishable);
        offset += static_cast<uint32_t>(st.call.result);
        s.expect_history(c);
    }
}

// Retuning an instance stuck on a pair beyond the history's reach to a pair
// within it resumes conversion without a Reset.
TEST_P(DriverDecisions, RetuneAwayFromAPairBeyondReachResumes) {
    struct Case {
        uint32_t in, out, retune;
    };
    const Layout l = mono();
    for (const Case k : {Case{48000, 1500, 3000}, Case{48000, 1000, 2000}, Case{14580, 1000, 7000}}) {
        SCOPED_TRACE(testing::Message() << k.in << " -> " << k.out << ", then " << k.retune);
        Converter c(k.in, k.out, 1, 1, format());
        const Bytes input = random_input(l, 6000, 8);
        StagedStream s(c, input);
        uint64_t offset = 0;
        EXPECT_TRUE(feed(c, s, input, offset, 600, 600, 2).empty());
        ASSERT_EQ(Zelvor_SetSamplingRate(c.handle(), k.retune), 0);
        ASSERT_LT(c.inst()->hist_need, 512u);

        const uint64_t before = offset;
        const Bytes first = feed(c, s, input, offset, 600, 600, 1);
        EXPECT_GT(offset, before) << "no input consumed after the retune";
        EXPECT_GT(first.size(), uint64_t{c.inst()->hist_need} * l.out_frame())
            << "nothing beyond the leading zeros written after the retune";
        EXPECT_EQ(c.inst()->hist_base, c.inst()->hist_need);
        const Bytes later = feed(c, s, input, offset, 600, 600, 6);
        EXPECT_FALSE(later.empty());
    }
}

// After a reset on a pair whose hist_need exceeds the history (about 29.23:1
// and beyond), all but the history's own frames of the reset's silence exist
// only in the counts. Whatever follows (retunes back within reach, to equal
// rates, upsampling or a table pair, from one such pair to another, resets),
// silence in gives silence out: the frames past the history's end are zero
// frames, never what lies behind the history in the working buffer.
TEST_P(DriverDecisions, SilencePastTheHistoryStaysSilence) {
    struct Op {
        enum Kind { Process, Rate, Reset } kind;
        uint32_t a = 0, b = 0;  // input frames and frames of room, or the new rate
    };
    auto process = [](uint32_t in, uint32_t room) { return Op{Op::Process, in, room}; };
    auto rate = [](uint32_t hz) { return Op{Op::Rate, hz}; };
    const Op reset{Op::Reset};
    struct Schedule {
        const char *what;
        uint32_t in, out;
        std::vector<Op> ops;
    };
    const std::vector<Schedule> schedules = {
        {"48:1, then about 3:1 (hist_need 1682, then 107)", 48000, 1000,
         {process(2014, 30), process(1468, 33), process(232, 7), process(1100, 40), rate(3007),
          process(382, 853), process(1500, 600)}},
        {"45.5:1, then 30:11", 50000, 1100,
         {process(1000, 100), process(1000, 100), rate(3000), process(1000, 1000),
          process(1000, 1000)}},
        {"from one such pair to another (hist_need 1682, 1332), then 2:1", 48000, 1000,
         {process(500, 500), rate(38000), process(500, 500), rate(2000), process(1500, 1500)}},
        {"to equal rates", 48000, 1000,
         {process(600, 600), rate(1000), process(600, 600), process(600, 600)}},
        {"to upsampling, retuned before any call", 48000, 1000,
         {rate(500), process(600, 1200), process(600, 1200)}},
        {"to a table pair beyond reach, then within it (hist_need 681, then 107)", 48000, 1000,
         {process(700, 100), rate(40000), process(700, 100), rate(3007), process(700, 700),
          process(700, 700)}},
        {"two retunes between calls, from just past the history (hist_need 1027)", 29300, 1000,
         {process(100, 2000), rate(1000), rate(2000), process(800, 800), process(800, 800)}},
        {"resets beyond reach after conversion within it", 3007, 1000,
         {process(1000, 300), rate(48000), process(1000, 300), reset, process(500, 500),
          rate(3000), process(1000, 600), rate(38000), reset, process(500, 500), rate(3007),
          process(1000, 600), process(1000, 600)}},
    };
    for (uint32_t in_ch : {1u, 2u}) {
        for (uint32_t out_ch : {1u, 2u}) {
            const Layout l{format(), in_ch, out_ch};
            for (const Schedule &k : schedules) {
                SCOPED_TRACE(testing::Message() << k.what << ": " << k.in << " -> " << k.out << ", "
                                                << in_ch << " -> " << out_ch << " channels");
                Converter c(k.in, k.out, in_ch, out_ch, format());
                const Bytes silence(4000 * l.in_frame(), 0);
                uint64_t written = 0;
                for (const Op &op : k.ops) {
                    if (op.kind == Op::Rate) {
                        ASSERT_EQ(Zelvor_SetSamplingRate(c.handle(), op.a), 0);
                    } else if (op.kind == Op::Reset) {
                        ASSERT_EQ(Zelvor_Reset(c.handle()), 0);
                    } else {
                        const Call r =
                            c.process(silence.data(), op.a * l.in_frame(), op.b * l.out_frame());
                        const auto loud = std::find_if(r.out.begin(), r.out.end(),
                                                       [](unsigned char b) { return b != 0; });
                        ASSERT_TRUE(loud == r.out.end())
                            << "sound out of silence in output frame "
                            << (loud - r.out.begin()) / l.out_frame() << " of "
                            << r.out.size() / l.out_frame();
                        written += r.out.size() / l.out_frame();
                    }
                    const uint64_t held =
                        uint64_t{std::min(c.inst()->hist_fill, 1024u)} * l.hist_ch();
                    for (uint64_t j = 0; j < held; ++j) {
                        ASSERT_EQ(history_sample(c.inst(), l, j), 0) << "history sample " << j;
                    }
                }
                EXPECT_GT(written, uint64_t{c.inst()->hist_need}) << "the schedule should convert";
            }
        }
    }
}

// Both rates 0 open as equal rates with ratio 0; no call divides by zero or
// fails to return, and only the rate 0 itself is accepted as a new rate.
TEST_P(DriverDecisions, ZeroRatesEndEveryCall) {
    const Layout l = mono();
    Converter c(0, 0, 1, 1, format());
    EXPECT_EQ(c.inst()->same_rate, 1u);
    EXPECT_EQ(c.inst()->cur_ratio, 0u);
    const Bytes input = random_input(l, 4000, 2);
    StagedStream s(c, input);
    uint64_t offset = 0;
    const Bytes out = feed(c, s, input, offset, 600, 300, 6);
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(Zelvor_SetSamplingRate(c.handle(), 1000), -2);
    EXPECT_EQ(Zelvor_SetSamplingRate(c.handle(), 0), 0);
    EXPECT_EQ(c.inst()->gliding, 0u);
    feed(c, s, input, offset, 600, 300, 2);
}

// Missing pointers are refused with -1 and change neither the counts nor the
// instance.
TEST_P(DriverDecisions, MissingPointersAreRefusedAndChangeNothing) {
    const Layout l = mono();
    Converter c(44100, 48000, 1, 1, format());
    const Bytes input = random_input(l, 100, 1);
    Bytes out(400 * l.out_frame());
    const Bytes before = c.save();
    for (int missing = 0; missing < 5; ++missing) {
        SCOPED_TRACE(missing);
        uint32_t in_count = static_cast<uint32_t>(input.size());
        uint32_t out_count = static_cast<uint32_t>(out.size());
        const int32_t r = Zelvor_Process(missing == 0 ? nullptr : c.handle(), nullptr,
                                         missing == 1 ? nullptr : input.data(),
                                         missing == 2 ? nullptr : &in_count,
                                         missing == 3 ? nullptr : out.data(),
                                         missing == 4 ? nullptr : &out_count);
        EXPECT_EQ(r, -1);
        EXPECT_EQ(in_count, input.size());
        EXPECT_EQ(out_count, out.size());
        EXPECT_EQ(c.save(), before);
    }
}

// No input, no room, or less than one frame on either side: result 0, the
// whole input reported back, nothing written and nothing changed, the leading
// zeros still due.
TEST_P(DriverDecisions, EmptyCountsChangeNothing) {
    struct Case {
        uint32_t in_bytes, out_bytes;
    };
    for (uint32_t channels : {1u, 2u}) {
        const Layout l{format(), channels, channels};
        const uint32_t i = l.in_frame();
        const uint32_t o = l.out_frame();
        for (const Case k : {Case{0, 100 * o}, Case{50 * i, 0}, Case{i - 1, 100 * o},
                             Case{50 * i, o - 1}, Case{0, 0}}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << k.in_bytes << " bytes in, "
                                            << k.out_bytes << " bytes of room");
            Converter c(44100, 48000, channels, channels, format());
            const Bytes input = random_input(l, 50, 4);
            const Bytes before = c.save();
            const Call r = c.process(input.data(), k.in_bytes, k.out_bytes);
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(r.left, k.in_bytes);
            EXPECT_TRUE(r.out.empty());
            EXPECT_EQ(c.save(), before);
            EXPECT_EQ(c.inst()->first_block, 1u);
        }
    }
}

// During a glide every stage interpolates, whatever the path; the stage whose
// interpolator counts the glide out ends with gliding cleared, and the next
// stage runs the table kernel.
TEST_P(DriverDecisions, GlideRunsTheInterpolatorUntilItIsCountedOut) {
    const Layout l = mono();
    Converter c(44100, 48000, 1, 1, format());
    const Bytes input = random_input(l, 4000, 17);
    StagedStream s(c, input);
    uint64_t offset = 0;
    feed(c, s, input, offset, 300, 400, 1);
    ASSERT_EQ(Zelvor_SetSamplingRate(c.handle(), 32000), 0);
    ASSERT_EQ(c.inst()->glide_left, 960u);

    uint32_t glide_stages = 0;
    uint32_t after_glide = 0;
    bool told_apart = false;
    uint64_t glide_frames = 0;
    while (after_glide < 2 && offset < input.size()) {
        const bool gliding = c.inst()->gliding == 1;
        const uint32_t left_before = c.inst()->glide_left;
        const StageCheck st = expect_stage_kernel(c, s, input, offset, 30 * l.in_frame(), 100,
                                                  gliding ? Kernel::Interp : Kernel::Table,
                                                  gliding ? Kernel::Table : Kernel::Interp);
        ASSERT_FALSE(HasFailure()) << "stage " << glide_stages + after_glide;
        offset += static_cast<uint32_t>(st.call.result);
        told_apart = told_apart || st.distinguishable;
        s.expect_history(c);
        if (gliding) {
            ++glide_stages;
            glide_frames += st.call.out.size() / l.out_frame();
            EXPECT_EQ(c.inst()->gliding, c.inst()->glide_left > 0 ? 1u : 0u);
            if (c.inst()->glide_left > 0) {
                EXPECT_EQ(left_before - c.inst()->glide_left, st.call.out.size() / l.out_frame());
            }
        } else {
            ++after_glide;
        }
    }
    EXPECT_GE(glide_stages, 3u) << "the glide should span several stages";
    EXPECT_GE(glide_frames, 960u);
    EXPECT_TRUE(told_apart);
}

}  // namespace drive
