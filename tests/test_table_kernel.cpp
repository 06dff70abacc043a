// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Table-path polyphase kernels, called directly on histories written by the
// test. Expected values are hand-worked or come from a reference that
// re-states the filter from the table addressing: the table entry 18P - d is
// the filter d table steps from the output instant, one input frame is Q
// table steps, and the output instant of frame n lies n * in/out input frames
// after the first one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "kernel_support.h"
#include "roduvivir32.h"

namespace {

using kernels::Bench;
using kernels::floor_div;
using kernels::format_of;
using kernels::KernelFn;
using kernels::KernelRun;
using kernels::kQ25;

template <class Sample>
KernelFn<Sample> table_kernel();
template <>
KernelFn<int16_t> table_kernel<int16_t>() {
    return ZELVOR32_fastZelvor;
}
template <>
KernelFn<int32_t> table_kernel<int32_t>() {
    return fastZelvor_32BIT;
}

// A table-served pair with the table that serves it and its phase count.
struct TablePair {
    uint32_t in;
    uint32_t out;
    const int16_t *table;
    int64_t P;
};

std::string name(const TablePair &c) { return std::to_string(c.in) + "->" + std::to_string(c.out); }

// The polyphase geometry of a pair: Q table steps per input frame, T taps per
// side, the gain, and r = in * Q / out, the table steps the output instant
// moves per output frame.
struct Geometry {
    const int16_t *table;
    int64_t P, Q, T, r, int_step;
    int32_t gain;
};

Geometry geometry(const TablePair &c) {
    Geometry g{c.table, c.P, 0, 0, 0, 0, 0};
    const int64_t d = std::gcd(c.in, c.out);
    if (c.in < c.out) {
        g.Q = c.P;
        g.T = 17;
        g.gain = 16008;
    } else {
        const int64_t l = c.in / d, s = c.out / d;
        g.Q = c.P / l * s;
        g.T = (17 * l + s - 1) / s;
        g.int_step = l / s;
        g.gain = static_cast<int32_t>((c.in + 2 * int64_t{c.out} * 16008) / (2 * int64_t{c.in}));
    }
    g.r = int64_t{c.in} * g.Q / c.out;
    EXPECT_EQ(g.r * c.out, int64_t{c.in} * g.Q) << name(c);
    return g;
}

// Frame (from the window start) and phase of output n when output 0 lies p0/Q
// of a frame before the window start.
struct Place {
    int64_t cur, p;
};
Place place(const Geometry &g, int64_t p0, int64_t n) {
    const int64_t steps = n * g.r - p0;
    const int64_t cur = -floor_div(-steps, g.Q);
    return {cur, cur * g.Q - steps};
}

// The filter at frame cur (of the history) and phase p, before the clamp.
template <class Sample>
int64_t reference_unclamped(const Geometry &g, const Sample *x, unsigned hc, unsigned ch,
                            int64_t cur, int64_t p) {
    const auto w = [&](int64_t d) -> int64_t {
        EXPECT_TRUE(d >= 0 && d <= 18 * g.P) << "distance " << d;
        return g.table[18 * g.P - d];
    };
    const auto s = [&](int64_t frame) -> int64_t { return x[frame * hc + ch]; };
    int64_t acc = 0;
    if constexpr (sizeof(Sample) == 2) {
        for (int64_t k = 0; k < g.T; ++k) {
            const int64_t pair = w((g.T - k) * g.Q - p) * s(cur - g.T + k) +
                                 w((g.T - 1 - k) * g.Q + p) * s(cur + g.T - 1 - k);
            acc += floor_div(pair, 256);
        }
        const int64_t scaled = acc * static_cast<int16_t>(g.gain);
        return (floor_div(scaled, 65536) + 16) >> 5;
    } else {
        for (int64_t m = 1; m <= g.T; ++m) acc += w(m * g.Q - p) * s(cur - m);
        for (int64_t j = 0; j < g.T; ++j) acc += w(j * g.Q + p) * s(cur + j);
        return (floor_div(acc, 16384) * g.gain + 16384) >> 15;
    }
}

struct Checked {
    std::vector<int64_t> unclamped;  // per output sample
    uint32_t written = 0, advance = 0;
};

// Runs the kernel from the instance's current phase and frac_pos and compares
// everything it reports and writes with the reference.
template <class Sample>
Checked run_against_reference(Bench &b, const TablePair &c, uint32_t out_frames,
                              uint32_t frames_in) {
    const Geometry g = geometry(c);
    Zelvor_Instance *inst = b.inst();
    EXPECT_EQ(inst->phase_count, g.Q) << name(c);
    EXPECT_EQ(inst->tap_count, g.T) << name(c);
    const int64_t base = inst->hist_base;
    const int64_t p0 = inst->phase;
    const uint64_t pos0 = inst->frac_pos;
    const uint64_t ratio = inst->cur_ratio;
    const unsigned hc = b.hc();
    const uint32_t oc = b.out_channels();

    const KernelRun<Sample> r = b.run<Sample>(table_kernel<Sample>(), out_frames, frames_in);
    EXPECT_LE(r.written, out_frames);
    EXPECT_FALSE(r.beyond_touched) << "a sample beyond the reported frames was written";

    uint32_t n = 0;
    while (n < out_frames && place(g, p0, n).cur < frames_in) ++n;
    const Place end = place(g, p0, n);
    EXPECT_EQ(r.written, n);
    EXPECT_EQ(r.advance, end.cur);
    EXPECT_EQ(inst->phase, end.p);
    EXPECT_EQ(inst->frac_pos, (pos0 + ratio * n) % kQ25);
    EXPECT_LE(r.advance, frames_in + g.int_step);
    if (n < out_frames) {
        EXPECT_GE(r.advance, frames_in);
    }

    Checked result;
    result.written = r.written;
    result.advance = r.advance;
    if (r.written != n) return result;
    const Sample *x = b.history<Sample>();
    int mismatches = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const Place at = place(g, p0, i);
        for (unsigned ch = 0; ch < oc; ++ch) {
            const int64_t v = reference_unclamped(g, x, hc, hc == 2 ? ch : 0, base + at.cur, at.p);
            result.unclamped.push_back(v);
            const Sample got = r.out[std::size_t{i} * oc + ch];
            if (got != kernels::clamp_to<Sample>(v) && ++mismatches <= 3) {
                ADD_FAILURE() << name(c) << ": output " << i << " channel " << ch << " (frame "
                              << at.cur << ", phase " << at.p << ") is " << got << ", expected "
                              << kernels::clamp_to<Sample>(v);
            }
        }
        if (hc == 1 && oc == 2) {
            EXPECT_EQ(r.out[2 * i], r.out[2 * i + 1]);
        }
    }
    return result;
}

const TablePair kPairs[] = {
    {8000, 48000, SRCTable1, 24},      {32000, 48000, SRCTable1, 24},
    {44100, 48000, SRCTable3, 1280},   {8000, 44100, SRCTable2, 441},
    {48000, 44100, SRCTable3, 1280},   {48000, 32000, SRCTable1, 24},
    {48000, 16000, SRCTable1, 24},     {48000, 8000, SRCTable1, 24},
    {96000, 8000, SRCTable1, 24},      {44100, 8000, SRCTable2, 441},
    {192000, 176400, SRCTable3, 1280},
};

const uint32_t kLayouts[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};

// ---- No output -------------------------------------------------------------

template <class Sample>
void expect_no_output_changes_nothing_but_the_fraction_range() {
    Bench b(44100, 48000, 2, 2, format_of<Sample>);
    ASSERT_TRUE(b.ok());
    const uint32_t calls[][2] = {{8, 0}, {0, 10}, {0, 0}};  // out_frames, frames_in
    for (const auto &call : calls) {
        b.inst()->phase = 7;
        b.inst()->frac_pos = 0xFFFFFFFFu;
        const KernelRun<Sample> r = b.run<Sample>(table_kernel<Sample>(), call[0], call[1]);
        EXPECT_EQ(r.written, 0u);
        EXPECT_EQ(r.advance, 0u);
        EXPECT_FALSE(r.beyond_touched);
        EXPECT_EQ(b.inst()->phase, 7);
        EXPECT_EQ(b.inst()->frac_pos, kQ25 - 1);
    }
}

TEST(TableKernel, NoWindowOrNoRoomWritesNothingAndKeepsThePhase) {
    expect_no_output_changes_nothing_but_the_fraction_range<int16_t>();
    expect_no_output_changes_nothing_but_the_fraction_range<int32_t>();
}

// ---- Phase bookkeeping -----------------------------------------------------

TEST(TableKernel, UpBySixVisitsSixPhasesPerInputFrameWithThePeakAtPhaseZero) {
    Bench b(8000, 48000);
    ASSERT_TRUE(b.ok());
    Zelvor_Instance *inst = b.inst();
    ASSERT_EQ(inst->phase_count, 24u);
    ASSERT_EQ(inst->phase_step, -4);
    const uint32_t base = inst->hist_base;
    const uint32_t window = b.full_window();
    b.fill<int16_t>(0);
    b.history<int16_t>()[base + 2] = 10000;

    // One output per call, as a driver would step it, the history kept.
    const int32_t phases[6] = {0, 20, 16, 12, 8, 4};
    uint32_t moved = 0;
    std::vector<int16_t> out;
    for (uint32_t n = 0; n < 19; ++n) {
        SCOPED_TRACE("output " + std::to_string(n));
        EXPECT_EQ(inst->phase, phases[n % 6]);
        EXPECT_EQ(moved, (n + 5) / 6);  // a new input frame after every sixth output
        inst->hist_base = base + moved;
        const KernelRun<int16_t> r = b.run<int16_t>(ZELVOR32_fastZelvor, 1, window - moved);
        ASSERT_EQ(r.written, 1u);
        EXPECT_EQ(r.advance, n % 6 == 0 ? 1u : 0u);
        moved += r.advance;
        out.push_back(r.out[0]);
    }
    // Phase 0 on the impulse: 10000 * 32767 >> 8 = 1279960; * 16008 >> 16 =
    // 312646; (312646 + 16) >> 5 = 9770. One frame off it weighs 761 (the
    // prototype one frame from its centre): 29726, 7260, 227.
    EXPECT_EQ(out[12], 9770);
    EXPECT_EQ(out[6], 227);
    EXPECT_EQ(out[18], 227);
}

TEST(TableKernel, IntegerDownsamplingStaysAtPhaseZeroAndAdvancesTheRatio) {
    Bench b(48000, 8000);
    ASSERT_TRUE(b.ok());
    ASSERT_EQ(b.inst()->phase_step, 0);
    ASSERT_EQ(b.inst()->int_step, 6u);
    std::mt19937 rng(1);
    b.fill_random<int16_t>(rng);
    for (uint32_t n = 1; n <= 5; ++n) {
        const KernelRun<int16_t> r = b.run<int16_t>(ZELVOR32_fastZelvor, n, b.full_window());
        EXPECT_EQ(r.written, n);
        EXPECT_EQ(r.advance, 6 * n);
        EXPECT_EQ(b.inst()->phase, 0);
    }
    // hist_need 103 leaves a window of 818 frames: ceil(818 / 6) = 137
    // outputs, the last one advancing to 822, four frames past the window.
    ASSERT_EQ(b.full_window(), 818u);
    const KernelRun<int16_t> r = b.run<int16_t>(ZELVOR32_fastZelvor, 1000, 818);
    EXPECT_EQ(r.written, 137u);
    EXPECT_EQ(r.advance, 822u);
    // A one-frame window still takes a whole output step: 5 = int_step - 1 past it.
    EXPECT_EQ(b.run<int16_t>(ZELVOR32_fastZelvor, 1000, 1).advance, 6u);
}

// ---- Values against the reference -----------------------------------------

template <class Sample>
void expect_random_histories_match_reference(uint32_t seed) {
    for (const TablePair &c : kPairs) {
        for (const auto &lay : kLayouts) {
            SCOPED_TRACE(name(c) + ", " + kernels::layout_name(lay[0], lay[1]) + ", seed " +
                         std::to_string(seed));
            std::mt19937 rng(seed + c.in + 7 * c.out + 13 * lay[0] + 29 * lay[1]);
            Bench b(c.in, c.out, lay[0], lay[1], format_of<Sample>);
            ASSERT_TRUE(b.ok());
            const uint32_t q = b.inst()->phase_count;
            for (int round = 0; round < 3; ++round) {
                b.fill_random<Sample>(rng);
                b.inst()->phase = static_cast<int32_t>(rng() % q);
                b.inst()->frac_pos = rng() % kQ25;
                const uint32_t window = b.full_window();
                const uint32_t frames_in = round == 0 ? window : 1 + rng() % window;
                const uint32_t out_frames = round == 2 ? 1 + rng() % 64 : 4096;
                run_against_reference<Sample>(b, c, out_frames, frames_in);
            }
        }
    }
}

TEST(TableKernel, SixteenBitMatchesReferenceOnRandomFullScaleHistories) {
    expect_random_histories_match_reference<int16_t>(20240601);
}

TEST(TableKernel, ThirtyTwoBitMatchesReferenceOnRandomFullScaleHistories) {
    expect_random_histories_match_reference<int32_t>(20240602);
}

TEST(TableKernel, EveryStartPhaseOfSmallPairsMatchesReference) {
    const TablePair small[] = {
        {8000, 48000, SRCTable1, 24}, {32000, 48000, SRCTable1, 24}, {48000, 32000, SRCTable1, 24}};
    const uint32_t seed = 77;
    std::mt19937 rng(seed);
    for (const TablePair &c : small) {
        Bench b16(c.in, c.out, 1, 1, 0);
        Bench b32(c.in, c.out, 2, 2, 3);
        ASSERT_TRUE(b16.ok() && b32.ok());
        b16.fill_random<int16_t>(rng);
        b32.fill_random<int32_t>(rng);
        for (uint32_t p = 0; p < b16.inst()->phase_count; ++p) {
            SCOPED_TRACE(name(c) + ", start phase " + std::to_string(p) + ", seed " +
                         std::to_string(seed));
            b16.inst()->phase = b32.inst()->phase = static_cast<int32_t>(p);
            run_against_reference<int16_t>(b16, c, 40, 30);
            run_against_reference<int32_t>(b32, c, 40, 30);
        }
    }
}

// ---- Level of a constant ---------------------------------------------------

// Upsampling: the 2T weights of one phase sum to about 1.0235 * 32768 (up to
// 33543), so with the gain 16008 a constant 10000 comes out within two steps
// of itself, 10002 at a few phases. Downsampling: within two parts in a
// thousand. Either way within one step of the exact weighted sum.
TEST(TableKernel, ConstantKeepsItsLevelAtEveryPhase) {
    const TablePair pairs[] = {{8000, 48000, SRCTable1, 24},  {44100, 48000, SRCTable3, 1280},
                               {8000, 44100, SRCTable2, 441}, {48000, 44100, SRCTable3, 1280},
                               {48000, 16000, SRCTable1, 24}, {96000, 8000, SRCTable1, 24},
                               {44100, 8000, SRCTable2, 441}};
    for (const TablePair &c : pairs) {
        SCOPED_TRACE(name(c));
        const Geometry g = geometry(c);
        const bool up = c.in < c.out;
        Bench b(c.in, c.out);
        ASSERT_TRUE(b.ok());
        b.fill<int16_t>(10000);
        int at_10002 = 0;
        for (int64_t p = 0; p < g.Q; ++p) {
            b.inst()->phase = static_cast<int32_t>(p);
            const KernelRun<int16_t> r = b.run<int16_t>(ZELVOR32_fastZelvor, 1, 1);
            ASSERT_EQ(r.written, 1u);
            int64_t weights = 0;
            for (int64_t m = 1; m <= g.T; ++m) weights += g.table[18 * g.P - (m * g.Q - p)];
            for (int64_t j = 0; j < g.T; ++j) weights += g.table[18 * g.P - (j * g.Q + p)];
            const double exact = 10000.0 * static_cast<double>(weights) * g.gain / (1 << 29);
            EXPECT_LT(std::fabs(r.out[0] - exact), 1.0) << "phase " << p;
            EXPECT_LE(std::abs(r.out[0] - 10000), up ? 2 : 20) << "phase " << p;
            at_10002 += r.out[0] == 10002;
        }
        if (c.in == 8000 && c.out == 44100) {
            EXPECT_EQ(at_10002, 4);
        }
    }
}

// ---- Clamping --------------------------------------------------------------

template <class Sample>
void expect_steps_clamp(const TablePair &c, int64_t low, int64_t high) {
    SCOPED_TRACE(name(c) + ", step " + std::to_string(low) + " to " + std::to_string(high));
    Bench b(c.in, c.out, 1, 1, format_of<Sample>);
    ASSERT_TRUE(b.ok());
    const uint32_t base = b.inst()->hist_base;
    const uint32_t window = b.full_window();
    Sample *x = b.history<Sample>();
    for (uint32_t i = 0; i < kernels::kHistoryFrames; ++i) {
        x[i] = static_cast<Sample>(i < base + window / 2 ? low : high);
    }
    b.inst()->phase = 0;
    const Checked r = run_against_reference<Sample>(b, c, 4096, window);
    constexpr int64_t lo = INT64_C(-1) << (sizeof(Sample) * 8 - 1);
    constexpr int64_t hi = -(lo + 1);
    int64_t top = 0, bottom = 0;
    for (int64_t v : r.unclamped) {
        top = std::max(top, v);
        bottom = std::min(bottom, v);
    }
    // The ringing leaves the sample range on the side(s) the step reaches.
    if (high == hi || low == hi) {
        EXPECT_GT(top, hi);
    }
    if (high == lo || low == lo) {
        EXPECT_LT(bottom, lo);
    }
}

TEST(TableKernel, FullScaleStepsClampAtTheSampleRangeNeverWrap) {
    const TablePair pairs[] = {{44100, 48000, SRCTable3, 1280}, {48000, 16000, SRCTable1, 24}};
    for (const TablePair &c : pairs) {
        expect_steps_clamp<int16_t>(c, -32768, 32767);
        expect_steps_clamp<int16_t>(c, 0, 32767);
        expect_steps_clamp<int16_t>(c, 0, -32768);
        expect_steps_clamp<int32_t>(c, INT32_MIN, INT32_MAX);
        expect_steps_clamp<int32_t>(c, 0, INT32_MAX);
        expect_steps_clamp<int32_t>(c, 0, INT32_MIN);
    }
}

// ---- The two widths walk alike --------------------------------------------

TEST(TableKernel, ThirtyTwoBitFollowsTheSixteenBitPhasesAndAdvances) {
    const uint32_t seed = 4242;
    std::mt19937 rng(seed);
    for (const TablePair &c : kPairs) {
        for (const auto &lay : kLayouts) {
            SCOPED_TRACE(name(c) + ", " + kernels::layout_name(lay[0], lay[1]) + ", seed " +
                         std::to_string(seed));
            Bench b16(c.in, c.out, lay[0], lay[1], 0);
            Bench b32(c.in, c.out, lay[0], lay[1], 3);
            ASSERT_TRUE(b16.ok() && b32.ok());
            b16.fill_random<int16_t>(rng);
            for (uint32_t i = 0; i < kernels::kHistoryFrames * b16.hc(); ++i) {
                b32.history<int32_t>()[i] = b16.history<int16_t>()[i] * 65536;
            }
            const uint32_t window = b16.full_window();
            ASSERT_EQ(window, b32.full_window());
            for (uint32_t frames_in : {window, 1 + static_cast<uint32_t>(rng() % window)}) {
                const int32_t p = static_cast<int32_t>(rng() % b16.inst()->phase_count);
                const uint32_t pos = rng() % kQ25;
                for (Bench *b : {&b16, &b32}) {
                    b->inst()->phase = p;
                    b->inst()->frac_pos = pos;
                }
                const Checked r16 = run_against_reference<int16_t>(b16, c, 4096, frames_in);
                const Checked r32 = run_against_reference<int32_t>(b32, c, 4096, frames_in);
                EXPECT_EQ(r16.written, r32.written);
                EXPECT_EQ(r16.advance, r32.advance);
                EXPECT_EQ(b16.inst()->phase, b32.inst()->phase);
                EXPECT_EQ(b16.inst()->frac_pos, b32.inst()->frac_pos);
                // Only the rounding differs: within one 16-bit step.
                ASSERT_EQ(r16.unclamped.size(), r32.unclamped.size());
                for (std::size_t i = 0; i < r16.unclamped.size(); ++i) {
                    const double narrow =
                        static_cast<double>(kernels::clamp_to<int16_t>(r16.unclamped[i]));
                    const double wide =
                        static_cast<double>(kernels::clamp_to<int32_t>(r32.unclamped[i])) / 65536;
                    EXPECT_LT(std::fabs(narrow - wide), 1.0) << "sample " << i;
                }
            }
        }
    }
}

}  // namespace
