// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The block drivers against a literal stage-by-stage evaluation of the
// stage loop (reference_driver.h): seeded random schedules of block calls,
// rate changes and resets on every path, format and channel layout, and on
// pairs beyond the history's reach, compared after every call in counts,
// output bytes, the record's fields and the history. A schedule is compared
// up to the first stage the plain loop leaves open. Also the two retuning
// schedules where an over-eager cut of the interpolator's window used to give
// other counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "driver_harness.h"
#include "reference_driver.h"
#include "roduvivir32.h"

namespace {

using drive::Bytes;
using drive::Converter;
using drive::Layout;
using drive::Rng;

// Every field but the pointers, which point into each instance's own buffer.
std::string record_of(const Zelvor_Instance *i) {
    std::ostringstream s;
    s << "in_rate " << i->in_rate << " out_rate " << i->out_rate << " channels " << i->in_channels
      << "/" << i->out_channels << " format " << i->pcm_format << " fill " << i->hist_fill
      << " base " << i->hist_base << " need " << i->hist_need << " gain " << i->gain
      << " phases " << i->phase_count << " taps " << i->tap_count << " phase_step "
      << i->phase_step << " int_step " << i->int_step << " phase " << i->phase << " arb "
      << i->arb_active << " cur_ratio " << i->cur_ratio << " frac_pos " << i->frac_pos
      << " target " << i->target_ratio << " step " << i->ratio_step << " gliding " << i->gliding
      << " same_rate " << i->same_rate << " glide_left " << i->glide_left << " first_block "
      << i->first_block;
    return s.str();
}

// The frames held, sample by sample.
std::vector<int32_t> history_of(const Converter &c) {
    const Zelvor_Instance *i = c.inst();
    std::vector<int32_t> h;
    const uint64_t samples = uint64_t{std::min(i->hist_fill, 1024u)} * c.layout().hist_ch();
    for (uint64_t j = 0; j < samples; ++j) h.push_back(drive::history_sample(i, c.layout(), j));
    return h;
}

// One instance driven through Zelvor_Process, its twin through the reference.
struct Twins {
    Converter lib, ref;
    Twins(uint32_t in, uint32_t out, const Layout &l)
        : lib(in, out, l.in_ch, l.out_ch, l.format), ref(in, out, l.in_ch, l.out_ch, l.format) {}

    std::string open;  // why the reference left the last call open

    // Runs one call on both; false once the reference leaves the call open.
    bool process(const Bytes &input, uint32_t in_bytes, uint32_t room_bytes,
                 drive::Call *call = nullptr) {
        const reference::Outcome want =
            reference::process(ref.inst(), ref.layout(), input.data(), in_bytes, room_bytes);
        open = want.open;
        if (!open.empty()) return false;
        const drive::Call got = lib.process(input.data(), in_bytes, room_bytes);
        EXPECT_EQ(got.result, want.result);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.out.size(), want.out.size());
        EXPECT_TRUE(got.out == want.out) << "output bytes differ";
        EXPECT_EQ(record_of(lib.inst()), record_of(ref.inst()));
        EXPECT_TRUE(history_of(lib) == history_of(ref)) << "history differs";
        if (call) *call = got;
        return true;
    }
    void set_rate(uint32_t hz) {
        EXPECT_EQ(Zelvor_SetSamplingRate(lib.handle(), hz), Zelvor_SetSamplingRate(ref.handle(), hz));
    }
    void reset() {
        EXPECT_EQ(Zelvor_Reset(lib.handle()), 0);
        EXPECT_EQ(Zelvor_Reset(ref.handle()), 0);
    }
};

// Rate pairs the prototype tables serve, both ways round.
constexpr uint32_t kTablePairs[][2] = {{44100, 48000}, {8000, 48000}, {16000, 48000},
                                       {96000, 44100}, {44100, 32000}, {22050, 44100},
                                       {8000, 44100},  {48000, 11025}, {32000, 48000}};

uint32_t scaled(uint32_t rate, double ratio) {
    return static_cast<uint32_t>(rate * ratio + 0.5);
}

// An input rate for `out` on a path picked at random: equal, a table pair,
// a drift away from equal, any ratio the history can serve, or a high one
// whose glides leave little look-behind against the ratio.
uint32_t input_rate(Rng &rng, uint32_t out) {
    const double u = static_cast<double>(rng.next() % 1000000) / 1e6;
    switch (rng.between(0, 5)) {
        case 0: return out;
        case 1: {
            const auto &p = kTablePairs[rng.between(0, std::size(kTablePairs) - 1)];
            return scaled(out, static_cast<double>(p[0]) / p[1]);
        }
        case 2: return scaled(out, 1.0 + (u - 0.5) * 0.004);
        case 3: return scaled(out, 0.1 + 3.9 * u);
        case 4: return scaled(out, 4.0 + 10.0 * u);
        default: return scaled(out, 1.0 / (1.0 + 9.0 * u));
    }
}

// A pair beyond the history's reach: from 29.3:1 (hist_need above 1024, so a
// reset leaves silence that exists only in the counts) to 50:1.
uint32_t far_rate(Rng &rng, uint32_t out) {
    const double u = static_cast<double>(rng.next() % 1000000) / 1e6;
    return std::min(scaled(out, 29.3 + 20.7 * u), 50 * out);
}

struct Summary {
    int schedules = 0, calls = 0, open_schedules = 0, retunes = 0;
    int from_beyond = 0;  // calls that started on silence past the history's end and wrote
    std::map<std::string, int> reasons;
};

// With `far`, the schedule opens on a pair beyond the history's reach and a
// sixth of its retunes go to such pairs.
void run_schedule(uint64_t seed, Summary &sum, bool far = false) {
    Rng rng(seed);
    constexpr uint32_t kOutRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};
    constexpr Layout kLayouts[] = {{0, 1, 1}, {0, 1, 2}, {0, 2, 1}, {0, 2, 2}};
    Layout l = kLayouts[rng.between(0, 3)];
    l.format = rng.between(0, 3);
    const uint32_t out = rng.between(0, 3) == 0 ? rng.between(4000, 96000)
                                                : kOutRates[rng.between(0, std::size(kOutRates) - 1)];
    auto next_rate = [&] {
        return far && rng.between(0, 5) == 0 ? far_rate(rng, out) : input_rate(rng, out);
    };
    const uint32_t in = far ? far_rate(rng, out) : input_rate(rng, out);
    SCOPED_TRACE(testing::Message() << "schedule seed " << seed << ": " << in << " -> " << out
                                    << ", format " << l.format << ", " << l.in_ch << " -> "
                                    << l.out_ch << " channels");
    Twins t(in, out, l);
    ++sum.schedules;
    const uint32_t ops = rng.between(4, 30);
    for (uint32_t op = 0; op < ops && !testing::Test::HasFailure(); ++op) {
        const uint32_t kind = rng.between(0, 99);
        if (kind < 14) {
            const uint32_t hz = next_rate();
            SCOPED_TRACE(testing::Message() << "op " << op << ": set rate " << hz);
            t.set_rate(hz);
            ++sum.retunes;
            continue;
        }
        if (kind < 20) {
            t.reset();
            continue;
        }
        // Mostly small blocks and rooms, some tiny ones, some large, some
        // with a trailing partial frame.
        auto frames = [&] {
            const uint32_t r = rng.between(0, 9);
            return r < 3 ? rng.between(0, 4) : r < 8 ? rng.between(0, 300) : rng.between(300, 2500);
        };
        const uint32_t in_bytes = frames() * l.in_frame() + (rng.between(0, 9) == 0 ? 1 : 0);
        uint32_t room = frames();
        // Callers offer room for the leading zeros when they are due.
        if (t.lib.inst()->first_block == 1) room = std::max(room, t.lib.inst()->hist_need);
        const uint32_t room_bytes = room * l.out_frame() + (rng.between(0, 9) == 0 ? 3 : 0);
        const Bytes input = drive::random_input(l, in_bytes / l.in_frame() + 1, rng.next());
        SCOPED_TRACE(testing::Message() << "op " << op << ": process " << in_bytes << " bytes, room "
                                        << room_bytes << ", before: " << record_of(t.lib.inst()));
        const bool beyond = t.lib.inst()->hist_fill > 1024;
        drive::Call call;
        if (!t.process(input, in_bytes, room_bytes, &call)) {
            ++sum.open_schedules;
            ++sum.reasons[t.open];
            return;
        }
        ++sum.calls;
        if (beyond && !call.out.empty()) ++sum.from_beyond;
    }
}

uint64_t schedules_from_env(uint64_t fallback) {
    const char *v = std::getenv("RODUVIVIR_REFERENCE_SCHEDULES");
    return v ? std::strtoull(v, nullptr, 10) : fallback;
}

// Runs n schedules and reports what they covered; most must be compared to
// their end, or the test proves little.
Summary run_schedules(uint64_t n, bool far) {
    Summary sum;
    for (uint64_t s = 1; s <= n && !testing::Test::HasFailure(); ++s) {
        run_schedule(s * 0x9E3779B97F4A7C15ull + (far ? 1 : 0), sum, far);
    }
    EXPECT_LT(sum.open_schedules * 5, sum.schedules);
    testing::Test::RecordProperty("schedules", sum.schedules);
    testing::Test::RecordProperty("open", sum.open_schedules);
    std::printf("%d schedules, %d calls compared, %d retunes, %d schedules cut short where the "
                "stage loop is open; %d calls wrote from silence past the history's end\n",
                sum.schedules, sum.calls, sum.retunes, sum.open_schedules, sum.from_beyond);
    for (const auto &[why, count] : sum.reasons) std::printf("  %5d: %s\n", count, why.c_str());
    return sum;
}

// Thousands of schedules: a fault that shows in one schedule in a few hundred
// shows on every run. RODUVIVIR_REFERENCE_SCHEDULES sets how many (the long
// run uses it).
TEST(StageLoopReference, RandomSchedulesMatchTheStageLoop) {
    run_schedules(schedules_from_env(3000), false);
}

// Schedules that open beyond the history's reach and retune into it and out
// again: the silence a reset leaves past the history's end must come out as
// silence, and staged input behind it as the stage loop defines.
TEST(StageLoopReference, RandomSchedulesBeyondReachMatchTheStageLoop) {
    const uint64_t n = schedules_from_env(3000) / 3;
    const Summary sum = run_schedules(n, true);
    EXPECT_GT(static_cast<uint64_t>(sum.from_beyond) * 10, n)
        << "too few calls started past the history's end";
}

// Equal rates in 16 bits: where the interpolator's output is the history's
// frames themselves (no glide frames left, a 1:1 target, a position on a
// whole frame) the driver copies them. Across glides away and back that
// start at any point of a block, and resets that put the position on a whole
// frame again, the output, counts and record are the interpolator's.
TEST(StageLoopReference, EqualRatesCopyMatchesTheInterpolatorAcrossGlides) {
    constexpr Layout kLayouts[] = {{0, 1, 1}, {0, 1, 2}, {0, 2, 1}, {0, 2, 2}};
    int copied = 0, interpolated = 0;
    for (const Layout &l : kLayouts) {
        for (uint64_t seed = 1; seed <= 40 && !testing::Test::HasFailure(); ++seed) {
            Rng rng(seed * 7919 + l.in_ch * 2 + l.out_ch);
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << l.in_ch << " -> "
                                            << l.out_ch << " channels");
            Twins t(48000, 48000, l);
            for (int op = 0; op < 40 && !testing::Test::HasFailure(); ++op) {
                const uint32_t kind = rng.between(0, 99);
                if (kind < 10) {
                    // Away by a drift or further, or back to equal rates.
                    const uint32_t hz = rng.between(0, 2) == 0 ? 48000
                                        : rng.between(0, 1) == 0 ? rng.between(47900, 48100)
                                                                 : rng.between(30000, 60000);
                    t.set_rate(hz);
                    continue;
                }
                if (kind < 15) {
                    t.reset();
                    continue;
                }
                const Zelvor_Instance *i = t.lib.inst();
                const bool copies = i->glide_left == 0 && i->target_ratio == (1u << 25) &&
                                    (i->frac_pos >> 10) == 0 && i->same_rate == 1;
                const uint32_t frames = rng.between(0, 9) < 7 ? rng.between(1, 300) : rng.between(300, 2500);
                uint32_t room = rng.between(0, 9) < 8 ? frames + 8 : rng.between(1, frames + 1);
                if (i->first_block == 1) room = std::max(room, i->hist_need);
                const Bytes input = drive::random_input(l, frames + 1, rng.next());
                SCOPED_TRACE(testing::Message() << "op " << op << ": " << frames << " frames, room "
                                                << room << ", before: " << record_of(i));
                if (!t.process(input, frames * l.in_frame(), room * l.out_frame())) break;
                ++(copies ? copied : interpolated);
            }
        }
    }
    // Both forms ran, many times each.
    EXPECT_GT(copied, 200);
    EXPECT_GT(interpolated, 200);
}

// Equal rates, then a retune to almost 12:1 (hist_need 416 above a base of
// 1): one frame of room runs the interpolator once, and the rebuild puts 415
// frames of silence in front, as the stage loop says.
TEST(StageLoopReference, RaisedNeedAboveASmallBaseKeepsTheWholeWindow) {
    const Layout l{0, 2, 2};
    Twins t(16000, 16000, l);
    const Bytes input = drive::random_input(l, 1000, 7);
    ASSERT_TRUE(t.process(input, 16, 16));
    t.set_rate(189322);
    ASSERT_EQ(t.lib.inst()->hist_need, 416u);
    ASSERT_EQ(t.lib.inst()->hist_base, 1u);
    drive::Call c;
    ASSERT_TRUE(t.process(input, 4, 4, &c));
    EXPECT_EQ(c.out.size(), 4u);
    EXPECT_EQ(t.lib.inst()->hist_fill, 417u);  // F' - B - K + N = 3 - 1 - 1 + 416
    EXPECT_EQ(t.lib.inst()->hist_base, 416u);
    EXPECT_EQ(t.lib.inst()->glide_left, 319u);  // 320 frames of glide at 16000 Hz, one used

    ASSERT_TRUE(t.process(input, 4000, 400, &c));
    EXPECT_EQ(c.result, 3196);
}

// A glide from about 3.06:1 to equal rates goes on after a reset that leaves
// one frame of look-behind: the window is cut only where the last advance
// would pass what the rebuild keeps.
TEST(StageLoopReference, GlideAfterResetCutsOnlyWhereTheAdvanceWouldPassTheHistory) {
    const Layout l{0, 2, 2};
    Twins t(14161, 4624, l);
    const Bytes input = drive::random_input(l, 2100, 9);
    ASSERT_TRUE(t.process(input, 4000, 4000));
    t.set_rate(4624);
    t.reset();
    ASSERT_EQ(t.lib.inst()->hist_need, 1u);
    drive::Call c;
    ASSERT_TRUE(t.process(input, 2088, 8301, &c));
    EXPECT_EQ(c.out.size(), 1712u);
    EXPECT_EQ(t.lib.inst()->hist_fill, 2u);
}

}  // namespace
