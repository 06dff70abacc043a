// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Linear-interpolation kernels, the two-sample interpolators and the rate
// glide, called directly. Expected values are worked by hand or come from a
// reference walk that re-states the rule: per output frame the ratio moves by
// its step inside the bounds it started the call with (or becomes the target
// once the count is out), the output interpolates frames k - 1 and k at
// frac_pos >> 10 in Q15, then frac_pos + ratio carries whole frames into k.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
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

// Ratios and positions are unsigned Q25 counts of input frames per output frame, so 2^25 =
// 33554432 moves one input frame for each output frame and a larger ratio uses up input faster
// than it makes output.
constexpr uint32_t kOne = kQ25;  // the ratio 1:1

// The primary template has no body, so a sample type without a specialization below breaks the
// build instead of quietly running a kernel of the wrong width.
template <class Sample>
KernelFn<Sample> interp_kernel();
template <>
KernelFn<int16_t> interp_kernel<int16_t>() {
    return interpZelvor;
}
template <>
KernelFn<int32_t> interp_kernel<int32_t>() {
    return interpZelvor_32bit;
}

// a + (b - a) * (frac >> 10) / 2^15, rounded toward minus infinity, exact.
int64_t between(int64_t a, int64_t b, uint32_t frac) {
    // The difference must be taken in 64 bits: (2^32 - 1) * 32767 stays below 2^47 and is exact. A
    // plain division would truncate toward zero; with a = 0, b = -1 and frac = 1 << 10 the
    // quotient -1 / 32768 has to become -1, not 0.
    return a + floor_div((b - a) * (frac >> 10), 32768);
}

// The phase counts down while the position grows: it is the distance left to the next input frame,
// scaled to phase_count. With a count of 1280, position 2^24 gives 640, and position 0 gives the
// full 1280 rather than 0.
int32_t phase_for(uint32_t phase_count, uint32_t frac_pos) {
    return static_cast<int32_t>(
        (static_cast<int64_t>(static_cast<int32_t>(phase_count)) * (kQ25 - int64_t{frac_pos})) >>
        25);
}

// ---- Interp and Interp32 ---------------------------------------------------

struct TwoSamples {
    // The older frame comes first, so a fraction of 0 returns a unchanged.
    int32_t a, b;
    // Q25 position between the two samples; shifted right by 10 it becomes a Q15 weight from 0 to
    // 32767.
    uint32_t frac;
    int32_t expected;
};

// The weight never reaches a full 32768, so b itself is not reached when the samples are far
// apart. For -32768 and 32767 at the top fraction, 65535 * 32767 >> 15 is 65533, and -32768 +
// 65533 is 32765, two short of b.
TEST(Interpolators, SixteenBitRuleWorkedByHand) {
    const TwoSamples cases[] = {
        {0, 1000, 1u << 24, 500},
        {100, 0, 1u << 24, 50},
        {0, -1, 1u << 10, -1},  // (-1 * 1) >> 15 rounds toward minus infinity
        {0, 32767, 1023, 0},    // the ten low bits of the fraction do not count
        {-32768, 32767, kQ25 - 1, 32765},
        {5, 5, 12345678, 5},
    };
    for (const TwoSamples &c : cases) {
        EXPECT_EQ(Interp(c.a, c.b, c.frac), c.expected) << c.a << ", " << c.b << ", " << c.frac;
    }
}

// Each case overflows a chosen step of the 32-bit arithmetic: the first two the product, the third
// the difference and then the sum, the last the difference alone. A wider intermediate in Interp
// would change these results.
TEST(Interpolators, SixteenBitRuleWrapsLikeTwosComplementOutside16Bits) {
    const TwoSamples cases[] = {
        // 2^30 * 2^14 = 2^44 wraps to 0.
        {0, 1 << 30, 1u << 24, 0},
        // 100000 * 30000 = 3000000000 wraps to -1294967296; >> 15 gives -39520.
        {0, 100000, 30000u << 10, -39520},
        // The difference wraps to -1; -32767 >> 15 is -1; INT32_MIN - 1 wraps.
        {INT32_MIN, INT32_MAX, 32767u << 10, INT32_MAX},
        // The difference wraps to 1; 16384 >> 15 is 0.
        {INT32_MAX, INT32_MIN, 1u << 24, INT32_MAX},
    };
    for (const TwoSamples &c : cases) {
        EXPECT_EQ(Interp(c.a, c.b, c.frac), c.expected) << c.a << ", " << c.b << ", " << c.frac;
    }
}

TEST(Interpolators, ThirtyTwoBitDifferenceIsTakenIn64Bits) {
    // Neighbours 2^32 - 1 apart: half way is -1 (a 32-bit difference would
    // wrap to the far end of the range).
    EXPECT_EQ(Interp32(INT32_MIN, INT32_MAX, 1u << 24), -1);
    // Falling by 2^32 - 1, half way is -2147483647.5, which the shift rounds down to -2^31;
    // INT32_MAX - 2^31 is -1. Rounding toward zero would give 0 here, although the rising case
    // above would still pass.
    EXPECT_EQ(Interp32(INT32_MAX, INT32_MIN, 1u << 24), -1);
    EXPECT_EQ(Interp32(INT32_MIN, INT32_MAX, 0), INT32_MIN);
    // (2^32 - 1) * 32767 >> 15 = 2^32 - 2^17 - 1.
    EXPECT_EQ(Interp32(INT32_MIN, INT32_MAX, kQ25 - 1), INT32_MAX - 131072);

    // A fixed seed repeats the same sequence on each run, and printing it with a failure ties the
    // reported samples to that sequence.
    const uint32_t seed = 31;
    std::mt19937 rng(seed);
    for (int i = 0; i < 100000; ++i) {
        const int32_t a = static_cast<int32_t>(rng());
        const int32_t b = static_cast<int32_t>(rng());
        // Keeping the fraction below one whole frame limits the weight to 32767, which is what
        // lets the two range checks below hold for any pair of samples.
        const uint32_t frac = rng() % kQ25;
        const int32_t got = Interp32(a, b, frac);
        ASSERT_EQ(got, between(a, b, frac)) << a << ", " << b << ", " << frac << ", seed " << seed;
        ASSERT_GE(got, std::min(a, b));
        ASSERT_LE(got, std::max(a, b));
        // Where the 32-bit difference does not wrap, it is the 32-bit rule.
        const int64_t d = int64_t{b} - a;
        // Only differences that fit 32 bits can be compared with the narrower rule; for the rest
        // the two interpolators are meant to disagree.
        if (d >= INT32_MIN && d <= INT32_MAX) {
            const int64_t product = static_cast<int32_t>(d) * int64_t{frac >> 10};
            ASSERT_EQ(got, static_cast<int32_t>(a + (product >> 15)));
        }
    }
    // Interp agrees with the exact rule on 16-bit samples.
    for (int i = 0; i < 100000; ++i) {
        // Sixteen-bit samples differ by at most 65535, and 65535 * 32767 = 2147385345 still fits a
        // signed 32-bit integer, so Interp cannot wrap here and has to match the exact rule.
        const int16_t a = static_cast<int16_t>(rng());
        const int16_t b = static_cast<int16_t>(rng());
        const uint32_t frac = rng() % kQ25;
        ASSERT_EQ(Interp(a, b, frac), between(a, b, frac)) << a << ", " << b << ", " << frac;
    }
}

// ---- Reference walk --------------------------------------------------------

struct Glide {
    // These are copies of the instance fields that a kernel call changes, so the walk can predict
    // the end state without touching the instance.
    uint32_t ratio, target;
    // Signed: a glide to a lower ratio has a negative step.
    int32_t step;
    // left counts output frames still to be stepped; pos is the Q25 fraction of an input frame and
    // stays below 2^25.
    uint32_t left, pos;
};

// Take this copy before the kernel runs, since the run overwrites these same fields.
Glide glide_of(const Zelvor_Instance *inst) {
    return {inst->cur_ratio, inst->target_ratio, inst->ratio_step, inst->glide_left,
            inst->frac_pos};
}

template <class Sample>
struct Walk {
    // Values are kept in 64 bits for both sample widths, so an expected value that left the
    // sample's range would show as a mismatch instead of wrapping into place.
    std::vector<int64_t> out;
    std::vector<uint32_t> ratios;  // the ratio of each output frame
    // advance can be larger than the input window, because the last output may step over its end.
    uint32_t written = 0, advance = 0;
    Glide end{};
};

template <class Sample>
Walk<Sample> reference_walk(Glide g, const Sample *x, unsigned hc, unsigned oc, uint32_t base,
                            uint32_t frames_in, uint32_t out_frames) {
    // The bounds are fixed at entry because g.ratio moves inside the loop; taken again on each
    // frame, they would shrink along with it.
    const uint32_t lo = std::min(g.ratio, g.target), hi = std::max(g.ratio, g.target);
    Walk<Sample> w;
    uint32_t k = 0;
    // Both limits are tested before an output is made. If either is zero the loop body never runs,
    // so the glide comes back unchanged with nothing written and no advance.
    while (k < frames_in && w.written < out_frames) {
        if (g.left > 0) {
            --g.left;
            // A negative step is added modulo 2^32, which amounts to a subtraction: 36521831 with
            // step -3363 becomes 36518468.
            g.ratio += static_cast<uint32_t>(g.step);
            // Clamping at both ends serves rising and falling glides alike. A ratio held at the
            // target keeps using up counts, so left still falls by one per output frame.
            g.ratio = g.ratio > hi ? hi : (g.ratio < lo ? lo : g.ratio);
        } else {
            // Whatever distance the counted steps left over disappears in one jump here. The step
            // is cleared only on this branch, so after the last counted frame it is still
            // non-zero.
            g.ratio = g.target;
            g.step = 0;
        }
        for (unsigned ch = 0; ch < oc; ++ch) {
            // A one-channel history feeds the same sample to each output channel, while a
            // two-channel history is read at the output channel's own index.
            const unsigned c = hc == 2 ? ch : 0;
            // The first output already reads frame base - 1, so base must be at least 1.
            w.out.push_back(between(x[(base + k - 1) * hc + c], x[(base + k) * hc + c], g.pos));
        }
        w.ratios.push_back(g.ratio);
        ++w.written;
        // Bits 25 and up of the sum are whole input frames and the rest is the new fraction. From
        // 0.75 with ratio 2.5 the sum is 3.25: k moves by 3 and the position becomes 0.25.
        const uint32_t t = g.pos + g.ratio;
        k += t >> 25;
        g.pos = t & (kQ25 - 1);
    }
    w.advance = k;
    w.end = g;
    return w;
}

// Runs the kernel and checks it against the reference walk: counts, glide
// state, phase and every sample.
template <class Sample>
KernelRun<Sample> run_against_walk(Bench &b, uint32_t out_frames, uint32_t frames_in,
                                   Walk<Sample> *walk_out = nullptr) {
    Zelvor_Instance *inst = b.inst();
    // The walk has to be computed before the kernel is run, because it starts from the ratio,
    // step, count and position that the run replaces.
    const Walk<Sample> w = reference_walk(glide_of(inst), b.history<Sample>(), b.hc(),
                                          b.out_channels(), inst->hist_base, frames_in, out_frames);
    const KernelRun<Sample> r = b.run<Sample>(interp_kernel<Sample>(), out_frames, frames_in);
    // EXPECT is used throughout because the ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_FALSE(r.beyond_touched) << "a sample beyond the reported frames was written";
    EXPECT_EQ(r.written, w.written);
    EXPECT_EQ(r.advance, w.advance);
    EXPECT_EQ(inst->cur_ratio, w.end.ratio);
    EXPECT_EQ(inst->ratio_step, w.end.step);
    EXPECT_EQ(inst->glide_left, w.end.left);
    EXPECT_EQ(inst->frac_pos, w.end.pos);
    // The expected phase is derived from the walk's final position, so a kernel that used the
    // position from before its last advance would fail here.
    EXPECT_EQ(inst->phase, phase_for(inst->phase_count, w.end.pos));
    // The sizes are compared first, so the loop cannot index past the end of the shorter vector.
    if (r.out.size() == w.out.size()) {
        int mismatches = 0;
        for (std::size_t i = 0; i < w.out.size(); ++i) {
            // Printing stops after three mismatches; one early slip usually shifts the rest, and
            // the output would otherwise run to hundreds of lines.
            if (r.out[i] != w.out[i] && ++mismatches <= 3) {
                ADD_FAILURE() << "output sample " << i << " is " << r.out[i] << ", expected "
                              << w.out[i];
            }
        }
    } else {
        ADD_FAILURE() << "wrote " << r.out.size() << " samples, expected " << w.out.size();
    }
    if (walk_out) *walk_out = w;
    return r;
}

const uint32_t kLayouts[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};

// ---- Equal rates -----------------------------------------------------------

TEST(InterpKernel, EqualRatesSixteenBitDelayByOneFrame) {
    for (const auto &lay : kLayouts) {
        SCOPED_TRACE(kernels::layout_name(lay[0], lay[1]));
        Bench b(48000, 48000, lay[0], lay[1]);
        ASSERT_TRUE(b.ok());
        ASSERT_EQ(b.inst()->cur_ratio, kOne);
        // The formula gives 8, 10, 9 and 11 for the four layouts, so each one gets its own
        // samples.
        const uint32_t seed = 5 + lay[0] * 2 + lay[1];
        std::mt19937 rng(seed);
        b.fill_random<int16_t>(rng);
        // One reading of the base serves both rooms below: the kernel reports its advance but must
        // leave hist_base where it was.
        const uint32_t base = b.inst()->hist_base;
        const unsigned hc = b.hc();
        const uint32_t oc = b.out_channels();
        const int16_t *x = b.history<int16_t>();
        for (uint32_t room : {4096u, 10u}) {
            const uint32_t window = b.full_window();
            const KernelRun<int16_t> r = b.run<int16_t>(interpZelvor, room, window);
            // At 1:1 each output frame uses one input frame, so the smaller of room and window
            // ends the run.
            const uint32_t n = std::min(room, window);
            ASSERT_EQ(r.written, n);
            EXPECT_EQ(r.advance, n);
            EXPECT_EQ(b.inst()->frac_pos, 0u);
            EXPECT_EQ(b.inst()->cur_ratio, kOne);
            for (uint32_t i = 0; i < n; ++i) {
                for (unsigned ch = 0; ch < oc; ++ch) {
                    // With position 0 the weight is 0, so output i is exactly the older frame of
                    // its pair, input base + i - 1. The position returns to 0 after each frame, so
                    // no interpolation error creeps in.
                    ASSERT_EQ(r.out[i * oc + ch], x[(base + i - 1) * hc + (hc == 2 ? ch : 0)])
                        << "frame " << i << ", seed " << seed;
                }
            }
        }
    }
}

// ---- No output -------------------------------------------------------------

template <class Sample>
void expect_no_output_recomputes_only_the_phase() {
    Bench b(44100, 48000, 2, 2, format_of<Sample>);
    ASSERT_TRUE(b.ok());
    Zelvor_Instance *inst = b.inst();
    ASSERT_EQ(inst->phase_count, 1280u);
    // (1280 * (2^25 - P)) >> 25 for P = 2^24, 0 and 1.
    const uint32_t positions[][2] = {{1u << 24, 640}, {0, 1280}, {1, 1279}};
    // One call has room but no input, the other has input but no room; the two limits must behave
    // alike.
    const uint32_t calls[][2] = {{8, 0}, {0, 10}};  // out_frames, frames_in
    for (const auto &call : calls) {
        for (const auto &pos : positions) {
            // The fields describe a glide in progress, so a single unwanted step would show at
            // once as a ratio of 30830974. They are set again for each position because the calls
            // share one instance.
            inst->cur_ratio = 30828134;
            inst->target_ratio = 33554432;
            inst->ratio_step = 2840;
            inst->glide_left = 960;
            inst->frac_pos = pos[0];
            // No position used here gives a phase of -5, so a kernel that returns early without
            // recomputing the phase is caught.
            inst->phase = -5;
            const KernelRun<Sample> r = b.run<Sample>(interp_kernel<Sample>(), call[0], call[1]);
            EXPECT_EQ(r.written, 0u);
            EXPECT_EQ(r.advance, 0u);
            EXPECT_FALSE(r.beyond_touched);
            EXPECT_EQ(inst->cur_ratio, 30828134u);
            EXPECT_EQ(inst->target_ratio, 33554432u);
            EXPECT_EQ(inst->ratio_step, 2840);
            EXPECT_EQ(inst->glide_left, 960u);
            EXPECT_EQ(inst->frac_pos, pos[0]);
            EXPECT_EQ(inst->phase, static_cast<int32_t>(pos[1]));
        }
    }
}

TEST(InterpKernel, NoWindowOrNoRoomKeepsTheGlideAndRecomputesThePhase) {
    expect_no_output_recomputes_only_the_phase<int16_t>();
    expect_no_output_recomputes_only_the_phase<int32_t>();
}

// ---- The glide examples ----------------------------------------------------

struct GlideExample {
    // The bench opens at open_in to out and is then retuned to new_in with out unchanged.
    uint32_t open_in, out, new_in;
    // start is the opening ratio in Q25: 44100 / 48000 * 2^25 rounds to 30828134.
    uint32_t start, step_magnitude, frames;
    bool rising;
    uint32_t last_glide_ratio;  // the ratio of the last counted frame
};

TEST(InterpKernel, GlideExamplesStepHoldAndLandOnTheTarget) {
    const GlideExample examples[] = {
        // 30828134 + 960 * 2840 = 33554534 would pass 1:1; it is held there.
        {44100, 48000, 48000, 30828134, 2840, 960, true, 33554432},
        // 36521831 - 882 * 3363 = 33555665, then the target on frame 883.
        {48000, 44100, 44100, 36521831, 3363, 882, false, 33555665},
    };
    for (const GlideExample &e : examples) {
        SCOPED_TRACE(std::to_string(e.open_in) + " retuned to " + std::to_string(e.new_in) +
                     " at " + std::to_string(e.out));
        Bench b(e.open_in, e.out);
        ASSERT_TRUE(b.ok());
        Zelvor_Instance *inst = b.inst();
        ASSERT_EQ(Zelvor_SetSamplingRate(inst, e.new_in), 0);
        ASSERT_EQ(inst->cur_ratio, e.start);
        ASSERT_EQ(inst->target_ratio, kOne);
        ASSERT_EQ(inst->ratio_step, e.rising ? static_cast<int32_t>(e.step_magnitude)
                                             : -static_cast<int32_t>(e.step_magnitude));
        ASSERT_EQ(inst->glide_left, e.frames);
        ASSERT_EQ(inst->gliding, 1u);
        const uint32_t seed = e.out;
        std::mt19937 rng(seed);
        b.fill_random<int16_t>(rng);

        // One frame per call, the window start kept, so every frame's ratio is seen.
        for (uint32_t n = 1; n <= e.frames + 3; ++n) {
            SCOPED_TRACE("frame " + std::to_string(n) + ", seed " + std::to_string(seed));
            // hist_base is never moved, so each call reads from the same window start; 100 input
            // frames are ample for one output.
            run_against_walk<int16_t>(b, 1, 100);
            const uint32_t ratio = inst->cur_ratio;
            if (n < e.frames) {
                const int64_t moved = int64_t{e.step_magnitude} * n;
                // The ratio is read after the call, so n steps have been taken. The rising example
                // is still short of its bound at frame 959, where it stands at 33551694, so the
                // plain product holds for these frames.
                ASSERT_EQ(ratio, e.rising ? e.start + moved : e.start - moved);
                ASSERT_EQ(inst->glide_left, e.frames - n);
            } else if (n == e.frames) {
                // Rising, the last step is cut off at the target; falling, it stops 1233 above it
                // and the next frame closes that gap.
                ASSERT_EQ(ratio, e.last_glide_ratio);
                ASSERT_EQ(inst->glide_left, 0u);
                // The step outlives the count by one frame: it is zeroed by the first frame that
                // finds no count left.
                ASSERT_NE(inst->ratio_step, 0);
            } else {
                ASSERT_EQ(ratio, kOne);
                ASSERT_EQ(inst->ratio_step, 0);
            }
            ASSERT_TRUE(e.rising ? ratio <= kOne : ratio >= kOne) << "passed the target";
        }
    }
}

TEST(InterpKernel, GlideAcrossCallsEqualsOneCall) {
    for (const auto &lay : kLayouts) {
        for (uint32_t format : {0u, 3u}) {
            SCOPED_TRACE(kernels::layout_name(lay[0], lay[1]) + ", format " +
                         std::to_string(format));
            const uint32_t seed = 1000 + format * 10 + lay[0] * 3 + lay[1];
            std::mt19937 rng(seed);
            // From 1:1 toward 44100:48000 over 960 frames; the table pair
            // gives a phase count of 1280 to derive the phase from.
            Bench whole(48000, 48000, lay[0], lay[1], format);
            Bench parts(48000, 48000, lay[0], lay[1], format);
            ASSERT_TRUE(whole.ok() && parts.ok());
            for (Bench *b : {&whole, &parts}) {
                ASSERT_EQ(Zelvor_SetSamplingRate(b->inst(), 44100), 0);
                ASSERT_EQ(b->inst()->phase_count, 1280u);
            }
            if (format == 0) {
                whole.fill_random<int16_t>(rng);
            } else {
                whole.fill_random<int32_t>(rng);
            }
            const std::size_t bytes = kernels::kHistoryFrames * whole.hc() * (format ? 4 : 2);
            // Both benches need identical samples, so one history is filled and its bytes are
            // copied; filling each from rng would give different data.
            std::memcpy(parts.inst()->history, whole.inst()->history, bytes);

            const uint32_t base = whole.inst()->hist_base;
            // Leaving base frames free at the end as well keeps the whole window inside the
            // history.
            const uint32_t window = kernels::kHistoryFrames - 2 * base;
            // The 40 frames beyond the glide bring the switch to the target and some steady
            // running into the comparison.
            const uint32_t total = 1000;  // past the 960 glide frames
            std::vector<int64_t> one, many;
            uint32_t moved = 0;
            const auto collect = [](auto &r, std::vector<int64_t> &into) {
                into.insert(into.end(), r.out.begin(), r.out.end());
            };
            if (format == 0) {
                auto r = run_against_walk<int16_t>(whole, total, window);
                collect(r, one);
            } else {
                auto r = run_against_walk<int32_t>(whole, total, window);
                collect(r, one);
            }
            ASSERT_EQ(one.size(), std::size_t{total} * parts.out_channels());
            uint32_t produced = 0;
            while (produced < total) {
                // Consuming input is the caller's part: the kernel only reports its advance, so
                // the test moves the window start and shortens the window by the same amount,
                // keeping the end fixed.
                parts.inst()->hist_base = base + moved;
                // Room varies from 1 to 97 frames, so calls end at irregular points of the glide,
                // and the last is cut to reach exactly total.
                const uint32_t room = std::min<uint32_t>(total - produced, 1 + rng() % 97);
                uint32_t written = 0, advance = 0;
                if (format == 0) {
                    auto r = run_against_walk<int16_t>(parts, room, window - moved);
                    collect(r, many);
                    written = r.written;
                    advance = r.advance;
                } else {
                    auto r = run_against_walk<int32_t>(parts, room, window - moved);
                    collect(r, many);
                    written = r.written;
                    advance = r.advance;
                }
                // This also guarantees that the loop ends, since room is at least 1.
                ASSERT_EQ(written, room) << "seed " << seed;
                produced += written;
                moved += advance;
            }
            EXPECT_EQ(many, one) << "seed " << seed;
            const Zelvor_Instance *a = whole.inst();
            const Zelvor_Instance *p = parts.inst();
            EXPECT_EQ(p->cur_ratio, a->cur_ratio);
            // The glide is over after 960 frames, so both instances must be at the target and not
            // merely agree with each other.
            EXPECT_EQ(p->cur_ratio, a->target_ratio);
            EXPECT_EQ(p->frac_pos, a->frac_pos);
            EXPECT_EQ(p->glide_left, 0u);
            EXPECT_EQ(p->ratio_step, 0);
            EXPECT_EQ(p->phase, a->phase);
        }
    }
}

TEST(InterpKernel, NoGlideFramesMeansTheTargetFromTheFirstFrame) {
    // At 40 Hz out, 20 ms is 0 frames: ratio_step 0, the target at once.
    Bench b(30, 40);
    ASSERT_TRUE(b.ok());
    Zelvor_Instance *inst = b.inst();
    ASSERT_EQ(inst->cur_ratio, 25165824u);  // 0.75 in Q25
    ASSERT_EQ(Zelvor_SetSamplingRate(inst, 50), 0);
    ASSERT_EQ(inst->glide_left, 0u);
    ASSERT_EQ(inst->ratio_step, 0);
    ASSERT_EQ(inst->target_ratio, 41943040u);  // 1.25 in Q25
    ASSERT_EQ(inst->phase_count, 1024u);       // 50 -> 40 on the 1280-phase table: 256 * 4
    inst->frac_pos = 0;
    // Moving 1.25 frames from position 0 gives an advance of 1 and leaves a quarter frame, 2^23.
    const KernelRun<int16_t> r = run_against_walk<int16_t>(b, 1, 10);
    ASSERT_EQ(r.written, 1u);
    EXPECT_EQ(inst->cur_ratio, 41943040u);
    EXPECT_EQ(r.advance, 1u);
    EXPECT_EQ(inst->frac_pos, 1u << 23);
    EXPECT_EQ(inst->phase, 768);  // 1024 * (2^25 - 2^23) >> 25

    // A step left over from elsewhere is cleared on that frame.
    inst->cur_ratio = 25165824;
    inst->ratio_step = 777;
    run_against_walk<int16_t>(b, 1, 10);
    EXPECT_EQ(inst->cur_ratio, 41943040u);
    EXPECT_EQ(inst->ratio_step, 0);
}

template <class Sample>
void expect_large_ratio_advances_past_the_window() {
    Bench b(48000, 16000, 1, 1, format_of<Sample>);
    ASSERT_TRUE(b.ok());
    Zelvor_Instance *inst = b.inst();
    const uint32_t three = 3 * kOne;
    // With ratio 3 the outputs fall at k = 0, 3, 6. Windows of 4 and 6 both stop after two, since
    // 6 is not below 6; a window of 7 admits a third output and ends at 9.
    const uint32_t cases[][3] = {
        {1, 1, 3}, {4, 2, 6}, {6, 2, 6}, {7, 3, 9}};  // window, frames, advance
    for (const auto &c : cases) {
        inst->cur_ratio = inst->target_ratio = three;
        inst->glide_left = 0;
        inst->frac_pos = 0;
        const KernelRun<Sample> r = run_against_walk<Sample>(b, 100, c[0]);
        EXPECT_EQ(r.written, c[1]) << "window " << c[0];
        EXPECT_EQ(r.advance, c[2]) << "window " << c[0];
    }
    // 2.5 from position 0.75: 0.75 -> 3.25 -> 5.75 with a window of 4.
    inst->cur_ratio = inst->target_ratio = 5 * kOne / 2;
    inst->frac_pos = 3 * kOne / 4;
    const KernelRun<Sample> r = run_against_walk<Sample>(b, 100, 4);
    EXPECT_EQ(r.written, 2u);
    EXPECT_EQ(r.advance, 5u);
    // Two steps of 2.5 add up to five whole frames, so the fraction returns to 0.75.
    EXPECT_EQ(inst->frac_pos, 3 * kOne / 4);
}

TEST(InterpKernel, RatiosOfTwoAndMoreAdvancePastTheWindow) {
    expect_large_ratio_advances_past_the_window<int16_t>();
    expect_large_ratio_advances_past_the_window<int32_t>();
}

// ---- Layouts and widths against the walk -----------------------------------

template <class Sample>
void expect_random_glides_match_walk(uint32_t seed) {
    std::mt19937 rng(seed);
    for (const auto &lay : kLayouts) {
        SCOPED_TRACE(kernels::layout_name(lay[0], lay[1]) + ", seed " + std::to_string(seed));
        Bench b(44100, 48000, lay[0], lay[1], format_of<Sample>);
        ASSERT_TRUE(b.ok());
        Zelvor_Instance *inst = b.inst();
        for (int round = 0; round < 20; ++round) {
            b.fill_random<Sample>(rng);
            // Both ratios range from 0.25 to just under 3.25, so glides run in either direction
            // and cross 1:1 in some rounds.
            inst->cur_ratio = kOne / 4 + rng() % (3 * kOne);
            inst->target_ratio = kOne / 4 + rng() % (3 * kOne);
            inst->glide_left = rng() % 300;
            const int64_t span = int64_t{inst->target_ratio} - inst->cur_ratio;
            // The divisor, 1 to 400, is independent of the count. A divisor of 100 with 200 frames
            // left reaches the target half way and is held there, while a divisor of 400 falls
            // short and jumps at the end.
            inst->ratio_step = static_cast<int32_t>(span / (1 + static_cast<int64_t>(rng() % 400)));
            inst->frac_pos = rng() % kQ25;
            // At least 1, because the first output reads the frame before the base.
            inst->hist_base = 1 + rng() % 200;
            // The last frame read is hist_base + window - 1, which is kHistoryFrames - hist_base -
            // 5 and so inside the history.
            const uint32_t window = kernels::kHistoryFrames - 4 - 2 * inst->hist_base;
            run_against_walk<Sample>(b, 1 + rng() % 500, 1 + rng() % window);
        }
    }
}

TEST(InterpKernel, SixteenBitMatchesWalkInEveryLayout) {
    expect_random_glides_match_walk<int16_t>(8086);
}

TEST(InterpKernel, ThirtyTwoBitMatchesWalkInEveryLayoutAtFullScale) {
    expect_random_glides_match_walk<int32_t>(6502);
}

TEST(InterpKernel, StereoChannelsComeFromTheSameTwoFrames) {
    Bench b(44100, 48000, 2, 2);
    ASSERT_TRUE(b.ok());
    int16_t *x = b.history<int16_t>();
    // Left rises by 30 per frame and right falls by 30: half way between
    // frames k - 1 and k they give 30 k - 15 and -30 k + 15.
    for (uint32_t i = 0; i < kernels::kHistoryFrames; ++i) {
        x[2 * i] = static_cast<int16_t>(30 * i);
        // The index is made signed before multiplying; -30 times an unsigned value would be
        // computed modulo 2^32.
        x[2 * i + 1] = static_cast<int16_t>(-30 * static_cast<int32_t>(i));
    }
    Zelvor_Instance *inst = b.inst();
    inst->cur_ratio = inst->target_ratio = kOne;
    inst->glide_left = 0;
    inst->frac_pos = kOne / 2;
    const uint32_t base = inst->hist_base;
    // At 1:1 the half-frame position repeats on each output, and half of 30 is exact, so no
    // rounding enters. The opposite signs expose swapped channels.
    const KernelRun<int16_t> r = run_against_walk<int16_t>(b, 5, 5);
    ASSERT_EQ(r.written, 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        const int32_t k = static_cast<int32_t>(base + i);
        EXPECT_EQ(r.out[2 * i], 30 * k - 15) << "frame " << i;
        EXPECT_EQ(r.out[2 * i + 1], -30 * k + 15) << "frame " << i;
    }
}

TEST(InterpKernel, ThirtyTwoBitNeighboursFarApartStayBetween) {
    Bench b(44100, 48000, 1, 1, 3);
    ASSERT_TRUE(b.ok());
    Zelvor_Instance *inst = b.inst();
    const uint32_t k = inst->hist_base;
    int32_t *x = b.history<int32_t>();
    const int32_t pairs[][3] = {{INT32_MIN, INT32_MAX, -1}, {INT32_MAX, INT32_MIN, -1}};
    for (const auto &p : pairs) {
        // The first output reads exactly the frames k - 1 and k, so writing these two samples
        // decides the result.
        x[k - 1] = p[0];
        x[k] = p[1];
        inst->cur_ratio = inst->target_ratio = kOne;
        inst->glide_left = 0;
        inst->frac_pos = 1u << 24;
        // The kernel is run without the walk, so the expected value comes from hand arithmetic and
        // does not depend on between().
        const KernelRun<int32_t> r = b.run<int32_t>(interpZelvor_32bit, 1, 1);
        ASSERT_EQ(r.written, 1u);
        EXPECT_EQ(r.out[0], p[2]);
    }
}

}  // namespace
