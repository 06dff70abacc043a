// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Arbitrary-ratio kernels and their inner filters, called directly on
// histories written by the test. Expected values are worked by hand or come
// from a reference that re-states the filter: the half filter h[j] is the
// 1280-phase prototype at j/256 frames from its centre, read at distance q/128
// entries by linear interpolation, the left wing while the index is below 4353
// and the right wing while it is below 4352.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "arb/arb_filters.h"
#include "kernel_support.h"
#include "roduvivir32.h"

namespace {

using kernels::Bench;
using kernels::floor_div;
using kernels::format_of;
using kernels::KernelFn;
using kernels::KernelRun;
using kernels::kQ25;

// Declared without a general body, so a Sample type other than the two specialised below fails to
// link instead of running a kernel of the wrong width.
template <class Sample>
KernelFn<Sample> arb_kernel();
template <>
KernelFn<int16_t> arb_kernel<int16_t>() {
    return ZELVOR32_arbZelvor;
}
template <>
KernelFn<int32_t> arb_kernel<int32_t>() {
    return ZELVOR32_arbZelvor_32bit;
}

// A pair no table serves, with its set-up values worked by hand: the Q15 step
// in/out, the cut-off scale min(1, out/in) in Q15 and the gain.
struct ArbPair {
    uint32_t in, out;
    // Both are rounded to the nearest integer: 44100 / 50000 x 32768 = 28901.4 gives step 28901,
    // and 5000 / 48000 x 32768 = 3413.3 gives scale 3413. When upsampling the scale stays at
    // 32768.
    uint32_t step, scale;
    // 16008 when upsampling, otherwise reduced by out / in to offset the greater number of taps:
    // 16008 x 5000 / 48000 = 1667.5 is held as 1668.
    int32_t gain;
};

std::string name(const ArbPair &c) { return std::to_string(c.in) + "->" + std::to_string(c.out); }

const ArbPair kUp44100To50000{44100, 50000, 28901, 32768, 16008};
const ArbPair kDown50000To44100{50000, 44100, 37152, 28901, 14119};
const ArbPair kDown48000To5000{48000, 5000, 314573, 3413, 1668};
const ArbPair kPairs[] = {
    kUp44100To50000,   {8000, 48001, 5461, 32768, 16008},
    kDown50000To44100, {48000, 25000, 62915, 17067, 8338},
    kDown48000To5000,
};

const uint32_t kLayouts[][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};

// ---- Reference ---------------------------------------------------------------

struct HalfFilter {
    std::vector<int64_t> h, dh;
};

const HalfFilter &half_filter() {
    // Built on the first call and shared by the later ones, since the reference asks for it for
    // every output sample.
    static const HalfFilter f = [] {
        HalfFilter t;
        // Five prototype phases make one entry, 1280 / 256. The walk goes down from the centre at
        // 23040 to index 1280 at j = 4352, which is 17 frames out.
        for (int j = 0; j <= 4352; ++j) t.h.push_back(SRCTable3[23040 - 5 * j]);
        for (int j = 0; j < 4352; ++j) t.dh.push_back(t.h[j + 1] - t.h[j]);
        // The left wing may read entry 4352, which has no successor to subtract. This last slope
        // repeats h[4352] itself and keeps dh as long as h, so that cf stays in bounds.
        t.dh.push_back(t.h[4352]);
        return t;
    }();
    return f;
}

struct Taps {
    int left = 0, right = 0;
};

// Accumulator of one channel; x points at the channel's sample of the read
// frame, stride samples per frame.
template <class Sample>
int64_t reference_acc(const Sample *x, int stride, uint32_t f, uint32_t scale,
                      Taps *taps = nullptr) {
    const HalfFilter &t = half_filter();
    // The upper bits of q select the entry and the low 7 bits the place between two entries: q =
    // 3413 reads h[26] plus 85/128 of dh[26]. Slopes can be negative, so the division has to
    // floor; plain integer division would round those towards zero.
    const auto cf = [&](uint32_t q) {
        const uint32_t i = q >> 7;
        return t.h[i] + floor_div(static_cast<int64_t>(q & 127) * t.dh[i], 128);
    };
    int64_t acc = 0;
    const auto add = [&](int64_t c, int64_t s) {
        // The 16-bit filter drops 8 bits from every product before adding it, so its rounding loss
        // depends on the number of taps. Summing first and dividing once would give different low
        // bits. The 32-bit filter adds whole products.
        if constexpr (sizeof(Sample) == 2) {
            acc += floor_div(c * s, 256);
        } else {
            acc += c * s;
        }
    };
    Taps n;
    // Tap 0 is the frame before the read frame, at distance f, so at f 0 the filter's centre lies
    // on frame k - 1. At scale 32768 each further tap adds 256 entries, one frame. The limit 4353
    // admits entry 4352, so f 0 uses 18 taps there.
    for (uint32_t q = (f * scale) >> 15; (q >> 7) < 4353; q += scale, ++n.left) {
        add(cf(q), x[-(n.left + 1) * stride]);
    }
    // This wing starts on the read frame itself, at distance 1 - f. At f 0 and scale 32768 it
    // begins at entry 256 and stops before 4352, which leaves 16 taps.
    for (uint32_t q = ((32768 - f) * scale) >> 15; (q >> 7) < 4352; q += scale, ++n.right) {
        add(cf(q), x[n.right * stride]);
    }
    if (taps) *taps = n;
    return acc;
}

template <class Sample>
int64_t reference_finish(int64_t acc, int32_t gain) {
    // Both widths remove 29 bits in all: 8 per product, then 8 and 13 here for 16-bit samples, or
    // 14 and 15 for 32-bit ones. The 16-bit path rounds before the gain and floors after it; the
    // 32-bit path does the reverse. The result is left unclamped so that callers can see
    // overshoot.
    if constexpr (sizeof(Sample) == 2) {
        return (((acc + 128) >> 8) * gain) >> 13;
    } else {
        return (floor_div(acc, 16384) * gain + 16384) >> 15;
    }
}

// The unclamped values, written and advance come from the reference walk, while out holds the
// kernel's own samples. out stays empty when the two frame counts differ, so check its size before
// indexing it.
struct Checked {
    std::vector<int64_t> unclamped;
    std::vector<int64_t> out;
    uint32_t written = 0, advance = 0;
};

// Runs the kernel from the instance's frac_pos and compares what it reports
// and writes with the reference walk.
template <class Sample>
Checked run_against_reference(Bench &b, const ArbPair &c, uint32_t out_frames, uint32_t frames_in) {
    Zelvor_Instance *inst = b.inst();
    // Confirms that the set-up produced the hand-worked values first; the reference walk uses
    // those of c, so a difference here would otherwise show up only as wrong samples.
    EXPECT_EQ(inst->phase_step, static_cast<int32_t>(c.step)) << name(c);
    EXPECT_EQ(inst->phase_count, c.scale) << name(c);
    EXPECT_EQ(inst->gain, c.gain) << name(c);
    const unsigned hc = b.hc();
    const uint32_t oc = b.out_channels();
    const uint32_t base = inst->hist_base;
    // Q25 to Q15: the low 10 bits play no part in the filter. It has to be read before the run,
    // because the kernel stores its new position in the same field.
    const uint32_t f0 = inst->frac_pos >> 10;

    const KernelRun<Sample> r = b.run<Sample>(arb_kernel<Sample>(), out_frames, frames_in);
    EXPECT_LE(r.written, out_frames);
    EXPECT_FALSE(r.beyond_touched) << "a sample beyond the reported frames was written";

    Checked result;
    const Sample *x = b.history<Sample>();
    uint32_t k = 0, f = f0;
    while (k < frames_in && result.written < out_frames) {
        for (unsigned ch = 0; ch < oc; ++ch) {
            // A mono history ignores ch, so with stereo output both channels are computed from the
            // same sample.
            const Sample *at = x + std::size_t{base + k} * hc + (hc == 2 ? ch : 0);
            const int64_t v = reference_finish<Sample>(
                reference_acc(at, static_cast<int>(hc), f, c.scale), c.gain);
            result.unclamped.push_back(v);
        }
        ++result.written;
        // Whole frames move k and the rest stays as the fraction. For 44100->50000 from f 0, t =
        // 28901 leaves k in place; the next t = 57802 advances one frame and leaves f = 25034.
        const uint32_t t = c.step + f;
        k += t >> 15;
        f = t & 32767;
    }
    result.advance = k;
    EXPECT_EQ(r.written, result.written) << name(c);
    EXPECT_EQ(r.advance, result.advance) << name(c);
    EXPECT_EQ(inst->frac_pos, f * 1024) << name(c);
    // The last advance may pass the window by less than one output's step.
    if (r.written > 0) {
        // The last output starts at frames_in - 1 at the latest and its fraction is at most 32767.
        // At 48000->5000 the quotient is 10, so the advance may pass the window by up to 9 frames.
        EXPECT_LT(r.advance, frames_in + (32767 + c.step) / 32768);
    }
    // The loop below indexes r.out by the reference's count, which would run past its end if the
    // kernel wrote fewer frames.
    if (r.written != result.written) return result;
    int mismatches = 0;
    for (std::size_t i = 0; i < result.unclamped.size(); ++i) {
        const Sample want = kernels::clamp_to<Sample>(result.unclamped[i]);
        result.out.push_back(r.out[i]);
        // Only the first three differences are printed, so one wrong coefficient does not flood
        // the log.
        if (r.out[i] != want && ++mismatches <= 3) {
            ADD_FAILURE() << name(c) << ": output sample " << i << " is " << r.out[i]
                          << ", expected " << want;
        }
        if (hc == 1 && oc == 2 && i % 2 == 1) {
            EXPECT_EQ(r.out[i], r.out[i - 1]);
        }
    }
    return result;
}

// ---- No output -------------------------------------------------------------

template <class Sample>
void expect_no_output_rounds_the_fraction_down() {
    Bench b(44100, 50000, 2, 2, format_of<Sample>);
    ASSERT_TRUE(b.ok());
    const uint32_t calls[][2] = {{8, 0}, {0, 10}};  // out_frames, frames_in
    // Each pair is the position set and the position expected after the call. The low 10 bits are
    // cleared: 5000 holds 4 whole units of 1024 and becomes 4096, while 1023 holds none and
    // becomes 0.
    const uint32_t positions[][2] = {{kQ25 - 1, 0x1FFFC00}, {5000, 4096}, {1023, 0}};
    for (const auto &call : calls) {
        for (const auto &pos : positions) {
            // Set again for every call, since the previous one has already rounded the stored
            // position.
            b.inst()->frac_pos = pos[0];
            const KernelRun<Sample> r = b.run<Sample>(arb_kernel<Sample>(), call[0], call[1]);
            EXPECT_EQ(r.written, 0u);
            EXPECT_EQ(r.advance, 0u);
            EXPECT_FALSE(r.beyond_touched);
            EXPECT_EQ(b.inst()->frac_pos, pos[1]);
        }
    }
}

TEST(ArbKernel, NoWindowOrNoRoomRoundsTheFractionDownToItsQ15Part) {
    expect_no_output_rounds_the_fraction_down<int16_t>();
    expect_no_output_rounds_the_fraction_down<int32_t>();
}

// ---- Values worked by hand ---------------------------------------------------

struct HandCase {
    const char *what;
    int32_t level;       // every history sample, or 0 around an impulse
    int impulse_offset;  // impulse of 10000 at frame k + offset; 99 for none
    uint32_t f;          // Q15 fraction
    int32_t expected;
};

TEST(ArbKernel, UpsamplingSixteenBitValuesWorkedByHand) {
    // At f 0 frame k - 1 lies under the filter's centre and returns most of its level, 9770. Frame
    // k is a whole frame away on the right wing and returns 226. The constants come out slightly
    // low because coefficients, products and gain are all rounded.
    const HandCase cases[] = {
        {"constant 10000 at f 0", 10000, 99, 0, 9999},
        {"constant 10000 at f 16384", 10000, 99, 16384, 9999},
        {"constant 10000 at f 1", 10000, 99, 1, 9995},
        {"10000 at k - 1 only", 0, -1, 0, 9770},
        {"10000 at k only", 0, 0, 0, 226},
        {"constant 32767", 32767, 99, 0, 32764},
        {"constant -32768", -32768, 99, 0, -32767},
    };
    Bench b(44100, 50000);
    ASSERT_TRUE(b.ok());
    const uint32_t k = b.inst()->hist_base;
    for (const HandCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Refilling the whole history also removes the impulse left by the case before.
        b.fill<int16_t>(static_cast<int16_t>(c.level));
        // k is unsigned, so an offset of -1 works by 32-bit wrap-around and needs k to be at least
        // 1.
        if (c.impulse_offset != 99) b.history<int16_t>()[k + c.impulse_offset] = 10000;
        b.inst()->frac_pos = c.f * 1024;
        const KernelRun<int16_t> r = b.run<int16_t>(ZELVOR32_arbZelvor, 1, 1);
        ASSERT_EQ(r.written, 1u);
        EXPECT_EQ(r.out[0], c.expected);
    }
}

TEST(ArbKernel, UpsamplingThirtyTwoBitConstantWorkedByHand) {
    Bench b(44100, 50000, 1, 1, 3);
    ASSERT_TRUE(b.ok());
    // This is 10000 x 65536, the 16-bit level moved up by 16 bits. The expected 655327500 is about
    // 9999.5 x 65536, and so agrees with the 9999 of the 16-bit case.
    b.fill<int32_t>(655360000);
    b.inst()->frac_pos = 0;
    const KernelRun<int32_t> r = b.run<int32_t>(ZELVOR32_arbZelvor_32bit, 1, 1);
    ASSERT_EQ(r.written, 1u);
    EXPECT_EQ(r.out[0], 655327500);
}

// ---- Wing lengths ----------------------------------------------------------

// At 48000 -> 5000 (scale 3413) and f 0 the left wing runs while
// j * 3413 < 4353 * 128 = 557184, j = 0 ... 163: 164 taps; the right wing
// while (j + 1) * 3413 < 4352 * 128 = 557056, j = 0 ... 162: 163 taps. A
// single sample moved across the span finds exactly those taps in each of the
// four inner filters.
template <class Sample, class Filter>
void expect_wings(Filter filter, const int16_t *h, const int16_t *dh, int stride) {
    constexpr int kSpan = 200;
    // Room for 200 frames on each side of x, more than either wing reaches, so a filter with a few
    // taps too many still reads inside the buffer and is caught by the comparison.
    std::vector<Sample> buffer(std::size_t(2 * kSpan + 2) * stride, 0);
    Sample *x = buffer.data() + std::size_t(kSpan + 1) * stride;
    // A tap whose coefficient happens to be 0 shows nothing; the outermost
    // taps (coefficient 1) do, and nothing beyond them may.
    int left = 0, right = 0;
    for (int offset = -kSpan; offset < kSpan; ++offset) {
        Sample &probe = x[offset * stride];
        // The largest sample keeps a coefficient of 1 visible: 32767 / 256 still gives 127 in the
        // 16-bit filters, where a small probe would be floored to 0. With stride 2 the other
        // channel remains silent.
        probe = std::numeric_limits<Sample>::max();
        const int64_t got = filter(h, dh, x, 0u, 3413u);
        const int64_t want = reference_acc(x, stride, 0, 3413);
        EXPECT_EQ(got, want) << "sample at offset " << offset;
        if (got != 0) {
            // Offset -1 is the first left tap but offset 0 is the first right tap, hence the extra
            // 1 on the right.
            if (offset < 0) {
                left = std::max(left, -offset);
            } else {
                right = std::max(right, offset + 1);
            }
        }
        probe = 0;
    }
    EXPECT_EQ(left, 164);
    EXPECT_EQ(right, 163);
}

TEST(ArbKernel, DownTo5000WingsHave164And163TapsAtFractionZero) {
    Taps taps;
    std::vector<int16_t> zeros(1000, 0);
    // The tap counts follow from f and scale alone, so silence will do as input. It only has to
    // cover 164 frames before the pointer and 163 from it on.
    reference_acc(zeros.data() + 500, 1, 0, 3413, &taps);
    EXPECT_EQ(taps.left, 164);
    EXPECT_EQ(taps.right, 163);

    Bench b(48000, 5000);
    ASSERT_TRUE(b.ok());
    const int16_t *h = b.inst()->coef;
    const int16_t *dh = b.inst()->coef_delta;
    using roduvivir::arbFilterMono;
    using roduvivir::arbFilterMono_32bit;
    using roduvivir::arbFilterStereo;
    using roduvivir::arbFilterStereo_32bit;
    {
        SCOPED_TRACE("arbFilterMono");
        expect_wings<int16_t>(arbFilterMono, h, dh, 1);
    }
    {
        SCOPED_TRACE("arbFilterStereo");
        expect_wings<int16_t>(arbFilterStereo, h, dh, 2);
    }
    {
        SCOPED_TRACE("arbFilterMono_32bit");
        expect_wings<int32_t>(arbFilterMono_32bit, h, dh, 1);
    }
    {
        SCOPED_TRACE("arbFilterStereo_32bit");
        expect_wings<int32_t>(arbFilterStereo_32bit, h, dh, 2);
    }
}

// ---- Level of a constant ---------------------------------------------------

TEST(ArbKernel, DownTo5000KeepsAConstantAndStepsNineOrTenFrames) {
    Bench b(48000, 5000);
    ASSERT_TRUE(b.ok());
    b.fill<int16_t>(10000);
    Zelvor_Instance *inst = b.inst();
    const uint32_t base = inst->hist_base;
    const uint32_t window = b.full_window();
    inst->frac_pos = 0;
    // Room for 1000 outputs is more than the history can feed at 9.6 frames each, so this run ends
    // at the window and not for lack of room.
    const Checked whole = run_against_reference<int16_t>(b, kDown48000To5000, 1000, window);
    ASSERT_GT(whole.written, 30u);
    for (int64_t v : whole.out) EXPECT_EQ(v, 10000);

    // One output per call, the history kept: the same outputs, 9 or 10 frames each.
    inst->frac_pos = 0;
    uint32_t moved = 0, outputs = 0;
    while (moved < window) {
        // Moving the base forward by the frames already consumed stands in for shifting the
        // history. The fraction is carried from call to call in frac_pos, so it must not be reset
        // inside this loop.
        inst->hist_base = base + moved;
        const KernelRun<int16_t> r = b.run<int16_t>(ZELVOR32_arbZelvor, 1, window - moved);
        ASSERT_EQ(r.written, 1u);
        EXPECT_EQ(r.out[0], 10000);
        // The step is 9 frames and 19661/32768. From f 0 the first output moves 9 frames and
        // leaves 19661; the second reaches 39322, carries, and moves 10.
        EXPECT_TRUE(r.advance == 9 || r.advance == 10) << "advance " << r.advance;
        moved += r.advance;
        ++outputs;
    }
    EXPECT_EQ(outputs, whole.written);
    EXPECT_EQ(moved, whole.advance);
}

TEST(ArbKernel, Down50000To44100ConstantAtEveryFraction) {
    Bench b(50000, 44100);
    ASSERT_TRUE(b.ok());
    b.fill<int16_t>(10000);
    int32_t lowest = 10000, highest = 0;
    // One output at each of the 32768 Q15 fractions. The two bounds checked at the end pin how far
    // the level of a constant varies with position.
    for (uint32_t f = 0; f < 32768; ++f) {
        b.inst()->frac_pos = f << 10;
        const KernelRun<int16_t> r = b.run<int16_t>(ZELVOR32_arbZelvor, 1, 1);
        ASSERT_EQ(r.written, 1u);
        if (f == 0) {
            EXPECT_EQ(r.out[0], 9998);
        }
        lowest = std::min<int32_t>(lowest, r.out[0]);
        highest = std::max<int32_t>(highest, r.out[0]);
    }
    EXPECT_EQ(lowest, 9994);
    EXPECT_EQ(highest, 9999);
}

// ---- Against the reference ---------------------------------------------------

template <class Sample>
void expect_random_histories_match_reference(uint32_t seed) {
    for (const ArbPair &c : kPairs) {
        for (const auto &lay : kLayouts) {
            SCOPED_TRACE(name(c) + ", " + kernels::layout_name(lay[0], lay[1]) + ", seed " +
                         std::to_string(seed));
            std::mt19937 rng(seed + c.in + 7 * c.out + 13 * lay[0] + 29 * lay[1]);
            Bench b(c.in, c.out, lay[0], lay[1], format_of<Sample>);
            ASSERT_TRUE(b.ok());
            for (int round = 0; round < 3; ++round) {
                b.fill_random<Sample>(rng);
                // Drawn over the full Q25 range, so the 10 bits the kernel discards are usually
                // set.
                b.inst()->frac_pos = rng() % kQ25;
                const uint32_t window = b.full_window();
                // Round 0 offers the whole window and the later rounds a random part of it. Round
                // 2 also limits the output to 1 to 64 frames, so that the walk can stop for lack
                // of room as well as lack of input.
                const uint32_t frames_in = round == 0 ? window : 1 + rng() % window;
                const uint32_t out_frames = round == 2 ? 1 + rng() % 64 : 4096;
                run_against_reference<Sample>(b, c, out_frames, frames_in);
            }
        }
    }
}

TEST(ArbKernel, SixteenBitMatchesReferenceOnRandomHistoriesAndFractions) {
    expect_random_histories_match_reference<int16_t>(515);
}

TEST(ArbKernel, ThirtyTwoBitMatchesReferenceOnRandomHistoriesAndFractions) {
    expect_random_histories_match_reference<int32_t>(616);
}

TEST(ArbKernel, StereoChannelsComeFromTheSamePositionAsMono) {
    // Each channel of a stereo history comes out as a mono history holding
    // that channel alone would, at the same position.
    const uint32_t seed = 99;
    std::mt19937 rng(seed);
    Bench stereo(44100, 50000, 2, 2);
    Bench left(44100, 50000), right(44100, 50000);
    ASSERT_TRUE(stereo.ok() && left.ok() && right.ok());
    int16_t *x = stereo.history<int16_t>();
    for (uint32_t i = 0; i < kernels::kHistoryFrames; ++i) {
        x[2 * i] = left.history<int16_t>()[i] = static_cast<int16_t>(rng());
        x[2 * i + 1] = right.history<int16_t>()[i] = static_cast<int16_t>(rng());
    }
    const uint32_t pos = rng() % kQ25;
    for (Bench *b : {&stereo, &left, &right}) b->inst()->frac_pos = pos;
    const uint32_t window = stereo.full_window();
    const KernelRun<int16_t> s = stereo.run<int16_t>(ZELVOR32_arbZelvor, 4096, window);
    const KernelRun<int16_t> l = left.run<int16_t>(ZELVOR32_arbZelvor, 4096, window);
    const KernelRun<int16_t> r = right.run<int16_t>(ZELVOR32_arbZelvor, 4096, window);
    ASSERT_GT(s.written, 0u);
    // These are assertions because the loop below indexes all three outputs by the stereo count.
    ASSERT_EQ(s.written, l.written);
    ASSERT_EQ(s.written, r.written);
    EXPECT_EQ(s.advance, l.advance);
    for (uint32_t i = 0; i < s.written; ++i) {
        EXPECT_EQ(s.out[2 * i], l.out[i]) << "frame " << i << ", seed " << seed;
        EXPECT_EQ(s.out[2 * i + 1], r.out[i]) << "frame " << i << ", seed " << seed;
    }
}

// ---- Clamping --------------------------------------------------------------

// A step from the bottom to the top of the range, read at fractions all
// across the frames around it.
template <class Sample>
void expect_step_rings_and_clamps() {
    constexpr int64_t lo = std::numeric_limits<Sample>::min();
    constexpr int64_t hi = std::numeric_limits<Sample>::max();
    Bench b(44100, 50000, 1, 1, format_of<Sample>);
    ASSERT_TRUE(b.ok());
    const uint32_t step_at = 100;
    Sample *x = b.history<Sample>();
    for (uint32_t i = 0; i < kernels::kHistoryFrames; ++i) {
        x[i] = static_cast<Sample>(i < step_at ? lo : hi);
    }
    int64_t top = 0, bottom = 0;
    bool clamped_high = false, clamped_low = false;
    // Around the step the filter reads from frame 79 at the lowest, 97 - 18, so every tap stays
    // inside the history.
    for (uint32_t k = step_at - 3; k <= step_at + 3; ++k) {
        for (uint32_t f = 0; f < 32768; f += 64) {
            b.inst()->hist_base = k;
            b.inst()->frac_pos = f << 10;
            const Checked r = run_against_reference<Sample>(b, kUp44100To50000, 1, 1);
            // An empty out means the frame counts differed, and the reads of element 0 below would
            // be out of bounds.
            ASSERT_EQ(r.out.size(), 1u);
            top = std::max(top, r.unclamped[0]);
            bottom = std::min(bottom, r.unclamped[0]);
            clamped_high |= r.out[0] == hi;
            clamped_low |= r.out[0] == lo;
        }
    }
    // The ring reaches about 1.273 of full scale: +-41700 in 16 bits.
    const double ring = 41700.0 / 32768;
    // Dividing by the end of the range lets one ratio serve both widths, and makes the low side
    // positive too. The tolerance of 0.003 is about 98 steps in 16 bits.
    EXPECT_NEAR(static_cast<double>(top) / static_cast<double>(hi), ring, 0.003);
    EXPECT_NEAR(static_cast<double>(bottom) / static_cast<double>(lo), ring, 0.003);
    EXPECT_TRUE(clamped_high);
    EXPECT_TRUE(clamped_low);
}

TEST(ArbKernel, FullScaleStepRingsPastTheRangeAndIsClamped) {
    expect_step_rings_and_clamps<int16_t>();
    expect_step_rings_and_clamps<int32_t>();
}

}  // namespace
