// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The two path set-ups: the fields the table path and the arbitrary-ratio path
// derive from a rate pair, the derived half filter, what each reset clears
// (and what it must not), and what a rate change keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "roduvivir32.h"
#include "support_instance.h"

namespace {

using support::kPattern;
using support::make_param;
using support::OpenedInstance;

// Scale in which frac_pos counts one whole input frame. It is 64-bit because the product with a
// phase count is too: 1280 * 2^25 does not fit in 32 bits.
constexpr int64_t kQ25 = int64_t{1} << 25;

// True for an empty range as well, so callers pass a non-zero n for the check to mean anything.
bool all_bytes(const unsigned char *p, std::size_t n, unsigned char value) {
    return std::all_of(p, p + n, [value](unsigned char b) { return b == value; });
}

// ---- Table path -----------------------------------------------------------

struct FastRow {
    uint32_t in, out;
    const int16_t *table;
    uint32_t phases;  // P of that table
    // L and S are the larger and smaller rate after dividing by their gcd, and F = P / L. For
    // 44100 -> 48000 the gcd is 300, which gives L = 160, S = 147 and F = 1280 / 160 = 8.
    uint32_t L, S, F;
    // Expected tap_count, phase_count and hist_need. Upsampling uses 17 taps and all P phases.
    // Downsampling stretches the filter to ceil(17 L / S) taps and has F S phases. The history
    // need is one frame more than the taps.
    uint32_t T, Q, need;
    // Zero or negative: -(S F) when upsampling, -(F (L mod S)) when downsampling. 48000 -> 44100
    // gives -(8 * 13) = -104, and an integer ratio such as 48000 -> 16000 gives 0.
    int32_t phase_step;
    // Whole part of the input advance per output frame, L / S when downsampling. It is 0 when
    // upsampling, where the advance is less than one frame.
    uint32_t int_step;
    // Index of coef inside the table, 18 P - T Q. For 48000 -> 44100 that is 23040 - 19 * 1176 =
    // 696.
    ptrdiff_t entry;
    // 16008 when upsampling, otherwise 16008 scaled by out / in and rounded. For 48000 -> 44100,
    // 16008 * 147 / 160 = 14707.35 becomes 14707.
    int32_t gain;
};

// The rows cover up and down conversion, integer and fractional ratios. The last row reduces to
// the same 160:147 as 48000 -> 44100, so its fields must be identical: the set-up depends on the
// reduced ratio and not on the rates themselves.
const FastRow kFastRows[] = {
    {8000, 48000, SRCTable1, 24, 6, 1, 4, 17, 24, 18, -4, 0, 24, 16008},
    {32000, 48000, SRCTable1, 24, 3, 2, 8, 17, 24, 18, -16, 0, 24, 16008},
    {44100, 48000, SRCTable3, 1280, 160, 147, 8, 17, 1280, 18, -1176, 0, 1280, 16008},
    {48000, 44100, SRCTable3, 1280, 160, 147, 8, 19, 1176, 20, -104, 1, 696, 14707},
    {48000, 16000, SRCTable1, 24, 3, 1, 8, 51, 8, 52, 0, 3, 24, 5336},
    {48000, 8000, SRCTable1, 24, 6, 1, 4, 102, 4, 103, 0, 6, 24, 2668},
    {96000, 8000, SRCTable1, 24, 12, 1, 2, 204, 2, 205, 0, 12, 24, 1334},
    {192000, 176400, SRCTable3, 1280, 160, 147, 8, 19, 1176, 20, -104, 1, 696, 14707},
};

TEST(FastSetup, WorkedValues) {
    for (const FastRow &r : kFastRows) {
        SCOPED_TRACE(testing::Message() << r.in << " -> " << r.out);
        OpenedInstance o(make_param(r.in, r.out));
        ASSERT_EQ(o.status, 0);
        const Zelvor_Instance *inst = o.inst();
        EXPECT_EQ(inst->arb_active, 0u);
        EXPECT_EQ(inst->tap_count, r.T);
        EXPECT_EQ(inst->phase_count, r.Q);
        EXPECT_EQ(inst->hist_need, r.need);
        EXPECT_EQ(inst->phase_step, r.phase_step);
        EXPECT_EQ(inst->int_step, r.int_step);
        EXPECT_EQ(inst->gain, r.gain);
        // A pointer difference has a meaning only within one array, so this checks the choice of
        // table together with the offset into it.
        EXPECT_EQ(inst->coef - r.table, r.entry);
        // The kernels read coef[0 .. T Q]; the last one is the centre tap.
        EXPECT_EQ(r.entry + ptrdiff_t{r.T} * r.Q, ptrdiff_t{18} * r.phases);

        // L, S and F as the fields carry them.
        if (r.in < r.out) {
            // F L is P again, so upsampling steps through every phase of the table.
            EXPECT_EQ(inst->phase_count, r.F * r.L);
            EXPECT_EQ(inst->phase_step, -static_cast<int32_t>(r.S * r.F));
        } else {
            EXPECT_EQ(inst->phase_count, r.F * r.S);
            EXPECT_EQ(inst->int_step, r.L / r.S);
            EXPECT_EQ(inst->phase_step, -static_cast<int32_t>(r.F * (r.L % r.S)));
        }
        // Reset ran: silence in front, phase at 0.
        EXPECT_EQ(inst->hist_fill, r.need);
        EXPECT_EQ(inst->hist_base, r.need);
        EXPECT_EQ(inst->phase, 0);
    }
}

// Equal rates need no filter: coef is null, the filter fields are zero and one frame of history is
// enough. The pair 0 -> 0 is accepted and gets the same fields, so this case has to be recognised
// before anything divides by a rate.
TEST(FastSetup, EqualRatesFields) {
    for (uint32_t format : {0u, 3u}) {
        for (uint32_t rate : {0u, 8000u, 48000u, 192000u}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " format " << format);
            OpenedInstance o(make_param(rate, rate, 2, 2, format));
            ASSERT_EQ(o.status, 0);
            const Zelvor_Instance *inst = o.inst();
            EXPECT_EQ(inst->same_rate, 1u);
            EXPECT_EQ(inst->coef, nullptr);
            EXPECT_EQ(inst->hist_need, 1u);
            EXPECT_EQ(inst->hist_fill, 1u);
            EXPECT_EQ(inst->hist_base, 1u);
            EXPECT_EQ(inst->phase_count, 0u);
            EXPECT_EQ(inst->tap_count, 0u);
            EXPECT_EQ(inst->phase_step, 0);
            EXPECT_EQ(inst->int_step, 0u);
            EXPECT_EQ(inst->gain, 0);
            EXPECT_EQ(inst->phase, 0);
            EXPECT_EQ(inst->arb_active, 0u);
        }
    }
}

// Steep downsampling close to the 50:1 bound used further down. 64000 -> 1300 reduces to 640:13,
// so T = ceil(17 * 640 / 13) = ceil(836.9) = 837. 44100 -> 900 reduces to 49:1, so T = 17 * 49 =
// 833.
TEST(FastSetup, LargestTapCounts) {
    struct Case {
        uint32_t in, out, T, need;
    };
    // 640:13 on the 1280-phase table; 49:1 on the 441-phase table.
    for (const Case &c : {Case{64000, 1300, 837, 838}, Case{44100, 900, 833, 834}}) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
        OpenedInstance o(make_param(c.in, c.out));
        ASSERT_EQ(o.status, 0);
        EXPECT_EQ(o.inst()->arb_active, 0u);
        EXPECT_EQ(o.inst()->tap_count, c.T);
        EXPECT_EQ(o.inst()->hist_need, c.need);
    }
}

// ---- Both paths over many pairs, against the rules restated ---------------

struct Expected {
    bool table_path;
    const int16_t *table;
    ptrdiff_t entry;
    // T, Q, int_step and the entry offset belong to the table path, phase_count and target to the
    // arbitrary path. The fields of the path not taken stay 0.
    uint32_t T, Q, need, int_step, phase_count, target;
    int32_t phase_step, gain;
};

// Computes the fields from the rules alone, without calling the library. Both rates must be
// non-zero and must differ: a zero rate would divide by zero, and equal rates would match the
// first table with L = 1 instead of giving the equal-rate fields.
Expected expected_fields(uint64_t in, uint64_t out) {
    Expected e{};
    const uint64_t g = std::gcd(in, out);
    const uint64_t L = std::max(in, out) / g, S = std::min(in, out) / g;
    const struct {
        uint64_t phases;
        const int16_t *table;
    } tables[] = {{24, SRCTable1}, {441, SRCTable2}, {1280, SRCTable3}};
    for (const auto &t : tables) {
        // The tables are tried from small to large and the first whose phase count is a multiple
        // of L wins, so the order matters. L = 8 divides both 24 and 1280 and takes the 24-phase
        // table; L = 49 fits 441; L = 48 fits none and falls through to the arbitrary path.
        if (t.phases % L != 0) continue;
        const uint64_t F = t.phases / L;
        e.table_path = true;
        e.table = t.table;
        if (in < out) {
            e.T = 17;
            e.Q = static_cast<uint32_t>(t.phases);
            e.need = 18;
            e.phase_step = -static_cast<int32_t>(S * F);
            e.gain = 16008;
        } else {
            // Integer ceiling of 17 L / S. For 160:147 this is (2720 + 146) / 147 = 19.
            e.T = static_cast<uint32_t>((17 * L + S - 1) / S);
            e.Q = static_cast<uint32_t>(F * S);
            e.need = e.T + 1;
            e.int_step = static_cast<uint32_t>(L / S);
            e.phase_step = -static_cast<int32_t>(F * (L % S));
            // Adding in before dividing by 2 in rounds out * 16008 / in to the nearest integer.
            e.gain = static_cast<int32_t>((in + 2 * out * 16008) / (2 * in));
        }
        // Placed so that the last coefficient of the filter, coef[T Q], lands on entry 18 P
        // whatever the ratio.
        e.entry = static_cast<ptrdiff_t>(18 * t.phases) - ptrdiff_t{e.T} * e.Q;
        return e;
    }
    // in / out with 15 fraction bits, rounded to nearest. For 50000 -> 44100 the exact value is
    // 37151.93, so step is 37152.
    const uint64_t step = (in * 65536 + out) / (2 * out);
    e.phase_step = static_cast<int32_t>(step);
    e.gain = out >= in ? 16008 : static_cast<int32_t>((in + 2 * out * 16008) / (2 * in));
    // On this path phase_count holds min(in, out) / in with 15 fraction bits instead of a number
    // of phases. Upsampling gives 32768, and 50000 -> 44100 gives 28901.
    e.phase_count = static_cast<uint32_t>((std::min(in, out) * 65536 + in) / (2 * in));
    // The clamp to 32768 gives every upsampling pair the same need, 35 + 2 = 37. Downsampling
    // grows with the step: 37152 * 70 >> 16 is 39, so 50000 -> 44100 needs 41.
    e.need = static_cast<uint32_t>((std::max<uint64_t>(step, 32768) * 70) >> 16) + 2;
    // Moves the step from 15 to 25 fraction bits. It is taken from the rounded step, so the low 10
    // bits are zero.
    e.target = static_cast<uint32_t>(step * 1024);
    return e;
}

TEST(PathSetup, EveryPairOfCommonRatesFollowsItsPathRule) {
    // 47999 and 48001 sit next to 48000 to force the arbitrary path at ratios very close to 1,
    // beside pairs that a table serves.
    const uint32_t rates[] = {900,   1300,  5000,  7350,  8000,  11025,  12000,  16000,
                              22050, 24000, 25000, 32000, 44100, 47999,  48000,  48001,
                              50000, 64000, 88200, 96000, 176400, 192000, 384000};
    for (uint32_t in : rates) {
        for (uint32_t out : rates) {
            // Equal rates have fields of their own, and ratios beyond 50:1 in either direction are
            // left out. 384000 -> 8000, at 48:1, is still tested.
            if (in == out || uint64_t{in} > 50ull * out || uint64_t{out} > 50ull * in) continue;
            SCOPED_TRACE(testing::Message() << in << " -> " << out);
            OpenedInstance o(make_param(in, out));
            ASSERT_EQ(o.status, 0);
            const Zelvor_Instance *inst = o.inst();
            const Expected e = expected_fields(in, out);
            EXPECT_EQ(inst->arb_active, e.table_path ? 0u : 1u);
            EXPECT_EQ(inst->hist_need, e.need);
            EXPECT_EQ(inst->phase_step, e.phase_step);
            EXPECT_EQ(inst->gain, e.gain);
            if (e.table_path) {
                EXPECT_EQ(inst->coef - e.table, e.entry);
                EXPECT_EQ(inst->tap_count, e.T);
                EXPECT_EQ(inst->phase_count, e.Q);
                EXPECT_EQ(inst->int_step, e.int_step);
                // F (L mod S) is less than F S, and S F less than L F. A phase that drops below
                // zero in one step is therefore back in range after adding phase_count once.
                EXPECT_LT(-inst->phase_step, static_cast<int32_t>(inst->phase_count));
            } else {
                EXPECT_EQ(inst->phase_count, e.phase_count);
                EXPECT_EQ(inst->target_ratio, e.target);
            }
        }
    }
}

// ---- Fast reset and ReInit ------------------------------------------------

struct ClearCase {
    uint32_t in_ch, out_ch, format;
    // 1026 frames of the stored layout, which has the smaller of the two channel counts. 2 -> 1 in
    // format 0 stores 2 bytes per frame, hence 2052.
    std::size_t bytes;
};

TEST(FastSetup, ResetClearsExactly1026HistoryFrames) {
    const ClearCase cases[] = {
        {2, 2, 3, 8208}, {2, 1, 0, 2052}, {1, 1, 0, 2052}, {2, 2, 0, 4104}, {1, 2, 1, 4104}};
    for (const ClearCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.in_ch << " -> " << c.out_ch << " format " << c.format);
        OpenedInstance o(make_param(44100, 48000, c.in_ch, c.out_ch, c.format));
        ASSERT_EQ(o.status, 0);
        // The pattern runs 16 bytes past the history, so a reset that clears too little or too
        // much shows up in one of the two checks below.
        std::memset(o.history(), kPattern, c.bytes + 16);
        o.inst()->phase = 7;
        o.inst()->hist_fill = o.inst()->hist_base = 500;
        ZELVOR32_fastZuvReset(o.inst());
        EXPECT_TRUE(all_bytes(o.history(), c.bytes, 0));
        EXPECT_TRUE(all_bytes(o.history() + c.bytes, 16, kPattern)) << "cleared past the history";
        EXPECT_EQ(o.inst()->phase, 0);
        EXPECT_EQ(o.inst()->hist_fill, 18u);
        EXPECT_EQ(o.inst()->hist_base, 18u);
    }
}

// Phases are counted in units of the current phase count, so a phase left by the old pair can be
// out of range for the new one. Then it is derived again from frac_pos; otherwise it stays as it
// was.
TEST(FastSetup, ReInitKeepsPhaseWhileItFitsTheNewPhaseCount) {
    struct Case {
        uint32_t new_in;  // output stays 48000
        int32_t phase;
        uint32_t frac_pos;
        uint32_t new_q;
    };
    // In the third case 2^25 - 0x00C00000 is 0.625 of a frame, so the new phase is 24 * 0.625 =
    // 15. The fourth gives 24 * 0.9644 = 23.1, cut to 23.
    const Case cases[] = {
        {11025, 700, 0x00123457, 1280},  // below the new count: kept
        {8000, 23, 0x00123457, 24},      // just below: kept
        {8000, 24, 0x00C00000, 24},      // at the count: derived from frac_pos
        {32000, 700, 0x00123457, 24},    // far above: derived from frac_pos
        {8000, 700, 0, 24},              // frac_pos 0 places it one frame back (p = Q)
        {48000, 700, 0x00123457, 0},     // equal rates have no phase count: kept
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.new_in << " phase " << c.phase);
        OpenedInstance o(make_param(44100, 48000, 2, 2));
        ASSERT_EQ(o.status, 0);
        Zelvor_Instance *inst = o.inst();
        inst->phase = c.phase;
        inst->frac_pos = c.frac_pos;
        inst->hist_fill = 300;
        inst->hist_base = 40;
        const void *history = inst->history, *work = inst->work;
        std::memset(o.history(), 0x3C, 1024 * 4);
        ZELVOR32_fastZuvReInit(inst, c.new_in, 48000);

        ASSERT_EQ(inst->phase_count, c.new_q);
        const int32_t want =
            c.new_q > 0 && c.phase >= static_cast<int32_t>(c.new_q)
                ? static_cast<int32_t>((int64_t{c.new_q} * (kQ25 - c.frac_pos)) >> 25)
                : c.phase;
        EXPECT_EQ(inst->phase, want);
        if (c.new_q > 0) {
            // Less or equal, not less: with frac_pos 0 the derived phase is exactly the new count.
            EXPECT_LE(inst->phase, static_cast<int32_t>(c.new_q));
        }
        EXPECT_EQ(inst->frac_pos, c.frac_pos);
        EXPECT_EQ(inst->hist_fill, 300u);
        EXPECT_EQ(inst->hist_base, 40u);
        EXPECT_EQ(inst->history, history);
        EXPECT_EQ(inst->work, work);
        EXPECT_TRUE(all_bytes(o.history(), 1024 * 4, 0x3C)) << "ReInit touched the history";
    }
}

TEST(FastSetup, ReInitMovesAnArbitraryInstanceBackToTheTablePath) {
    OpenedInstance o(make_param(44101, 48000));
    ASSERT_EQ(o.status, 0);
    ASSERT_EQ(o.inst()->arb_active, 1u);
    ZELVOR32_fastZuvReInit(o.inst(), 44100, 48000);
    EXPECT_EQ(o.inst()->arb_active, 0u);
    EXPECT_EQ(o.inst()->coef - SRCTable3, 1280);
    EXPECT_EQ(o.inst()->hist_need, 18u);
}

// 47999:48000 has L = 48000, which divides no table. A direct call to this function does not
// switch to the arbitrary path; it leaves arb_active at 0 and coef null.
TEST(FastSetup, ReInitGivesAPairNoTableServesTheEqualRateFields) {
    OpenedInstance o(make_param(44100, 48000));
    ASSERT_EQ(o.status, 0);
    ZELVOR32_fastZuvReInit(o.inst(), 47999, 48000);
    const Zelvor_Instance *inst = o.inst();
    EXPECT_EQ(inst->arb_active, 0u);
    EXPECT_EQ(inst->coef, nullptr);
    EXPECT_EQ(inst->hist_need, 1u);
    EXPECT_EQ(inst->gain, 0);
    EXPECT_EQ(inst->phase_count, 0u);
    EXPECT_EQ(inst->tap_count, 0u);
    EXPECT_EQ(inst->phase_step, 0);
    EXPECT_EQ(inst->int_step, 0u);
}

// ---- Arbitrary-ratio path -------------------------------------------------

TEST(ArbSetup, WorkedValues) {
    struct Row {
        uint32_t in, out;
        int32_t gain, phase_step;
        uint32_t phase_count, need, target;
    };
    // The last row depends on the step being rounded up from 314572.8 to 314573: 314573 * 70 >> 16
    // is 336, giving a need of 338, while 314572 would give 337.
    const Row rows[] = {
        {44100, 50000, 16008, 28901, 32768, 37, 29594624},
        {8000, 48001, 16008, 5461, 32768, 37, 5592064},
        {50000, 44100, 14119, 37152, 28901, 41, 38043648},
        {48000, 25000, 8338, 62915, 17067, 69, 64424960},
        {48000, 5000, 1668, 314573, 3413, 338, 322122752},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.in << " -> " << r.out);
        OpenedInstance o(make_param(r.in, r.out));
        ASSERT_EQ(o.status, 0);
        const Zelvor_Instance *inst = o.inst();
        EXPECT_EQ(inst->arb_active, 1u);
        EXPECT_EQ(inst->gain, r.gain);
        EXPECT_EQ(inst->phase_step, r.phase_step);
        EXPECT_EQ(inst->phase_count, r.phase_count);
        EXPECT_EQ(inst->hist_need, r.need);
        EXPECT_EQ(inst->target_ratio, r.target);
        EXPECT_EQ(inst->hist_fill, r.need);
        EXPECT_EQ(inst->hist_base, r.need);
        EXPECT_EQ(inst->frac_pos, 0u);
    }
}

// The derived table restated from the 1280-phase prototype.
std::vector<int16_t> expected_derived_table() {
    // 4353 filter values, then 4352 differences, then one closing entry.
    std::vector<int16_t> t(8706);
    // Starts at the centre tap, 18 * 1280 = 23040, and walks outwards taking every fifth entry.
    // The last one read is 23040 - 5 * 4352 = 1280.
    for (int j = 0; j <= 4352; ++j) t[j] = SRCTable3[23040 - 5 * j];
    for (int j = 0; j < 4352; ++j) t[4353 + j] = static_cast<int16_t>(t[j + 1] - t[j]);
    // A difference here would need a value after the last one, so the slot repeats the last value
    // instead.
    t[8705] = t[4352];
    return t;
}

struct Layout {
    uint32_t in_ch, out_ch, format;
    std::size_t history_bytes;  // 1024 frames
};

const Layout kLayouts[] = {
    {1, 1, 0, 2048}, {2, 1, 0, 2048}, {1, 2, 0, 2048}, {2, 2, 0, 4096},
    {1, 1, 3, 4096}, {2, 1, 1, 4096}, {2, 2, 2, 8192}, {2, 2, 3, 8192},
};

TEST(ArbSetup, DerivedTableLiesBehindTheHistoryAndHoldsTheThinnedPrototype) {
    const std::vector<int16_t> want = expected_derived_table();
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(testing::Message() << l.in_ch << " -> " << l.out_ch << " format " << l.format);
        OpenedInstance o(make_param(48000, 25000, l.in_ch, l.out_ch, l.format));
        ASSERT_EQ(o.status, 0);
        const Zelvor_Instance *inst = o.inst();
        // The table starts right after 1024 frames of history, so its address depends on the
        // channel layout and sample format.
        ASSERT_EQ(reinterpret_cast<const unsigned char *>(inst->coef),
                  o.history() + l.history_bytes);
        ASSERT_EQ(inst->coef_delta, inst->coef + 4353);
        ASSERT_EQ(static_cast<unsigned char *>(inst->history),
                  o.buffer.data() + sizeof(Zelvor_Instance));
        // With two channels in and out, work points to the second half of the history; in the
        // other layouts it equals the start.
        const std::size_t stereo = l.in_ch == 2 && l.out_ch == 2 ? l.history_bytes / 2 : 0;
        EXPECT_EQ(static_cast<unsigned char *>(inst->work), o.history() + stereo);

        const int16_t *h = inst->coef, *dh = inst->coef_delta;
        EXPECT_EQ(h[0], 32767);
        EXPECT_EQ(h[1], 32766);
        EXPECT_EQ(h[2], 32764);
        EXPECT_EQ(h[256], 761);
        EXPECT_EQ(h[512], -730);
        EXPECT_EQ(h[4352], 1);
        EXPECT_EQ(dh[0], -1);
        EXPECT_EQ(h[8705], 1);
        for (std::size_t j = 0; j < want.size(); ++j) ASSERT_EQ(h[j], want[j]) << "entry " << j;
        EXPECT_TRUE(o.buffer.guards_intact());
    }
}

TEST(ArbSetup, DifferencesStayInTheirStatedRange) {
    const std::vector<int16_t> t = expected_derived_table();
    // The range stops before entry 8705, which holds a filter value and not a difference.
    const auto [lo, hi] = std::minmax_element(t.begin() + 4353, t.begin() + 8705);
    EXPECT_GE(*lo, -172);
    EXPECT_LE(*hi, 64);
}

TEST(ArbSetup, ResetClears1024FramesAndNeverTheTable) {
    const std::vector<int16_t> want = expected_derived_table();
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(testing::Message() << l.in_ch << " -> " << l.out_ch << " format " << l.format);
        OpenedInstance o(make_param(44101, 48000, l.in_ch, l.out_ch, l.format));
        ASSERT_EQ(o.status, 0);
        // Fills exactly the history and no more, because the derived table begins at the next byte
        // and is compared afterwards.
        std::memset(o.history(), kPattern, l.history_bytes);
        o.inst()->frac_pos = 12345;
        o.inst()->hist_fill = o.inst()->hist_base = 600;
        ZELVOR32_arbZuvReset(o.inst());
        EXPECT_TRUE(all_bytes(o.history(), l.history_bytes, 0));
        EXPECT_EQ(0, std::memcmp(o.inst()->coef, want.data(), want.size() * sizeof(int16_t)))
            << "reset touched the derived table";
        EXPECT_EQ(o.inst()->frac_pos, 0u);
        EXPECT_EQ(o.inst()->hist_fill, 37u);
        EXPECT_EQ(o.inst()->hist_base, 37u);
    }
}

TEST(ArbSetup, OpenWritesNothingBeyondTheReportedSize) {
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(testing::Message() << l.in_ch << " -> " << l.out_ch << " format " << l.format);
        for (const auto &[in, out] : {std::pair{44101u, 48000u}, std::pair{48000u, 5000u}}) {
            OpenedInstance o(make_param(in, out, l.in_ch, l.out_ch, l.format));
            ASSERT_EQ(o.status, 0);
            EXPECT_TRUE(o.buffer.guards_intact());
            // A retune rebuilds the table in the same place.
            ASSERT_EQ(Zelvor_SetSamplingRate(o.handle, 50000), 0);
            EXPECT_TRUE(o.buffer.guards_intact());
        }
    }
}

TEST(ArbSetup, RateChangeFromATablePairKeepsHistoryAndPosition) {
    const Zelvor_Param p = make_param(44100, 48000, 2, 2);
    OpenedInstance o(p);
    ASSERT_EQ(o.status, 0);
    std::vector<int16_t> in(2 * 1500), out(2 * 4000);
    // A repeatable, non-silent signal. The subtraction wraps in unsigned arithmetic and the cast
    // to 16 bits brings it back to the range -10000 to 10010.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>((i * 7919) % 20011 - 10000);
    uint32_t in_bytes = 2 * 2 * 997, out_bytes = static_cast<uint32_t>(out.size() * 2);
    // 997 stereo frames of 16 bits are offered. The byte counts are passed by address, and
    // out_bytes goes in as the room available and comes back as the amount written.
    ASSERT_GT(Zelvor_Process(o.handle, nullptr, in.data(), &in_bytes, out.data(), &out_bytes), 0);
    ASSERT_GT(out_bytes, 0u);

    const Zelvor_Instance before = *o.inst();
    // With a fraction of 0, the comparison after the rate change would also pass if the position
    // had been cleared.
    ASSERT_NE(before.frac_pos, 0u) << "precondition: the table kernel left a fraction to carry";
    // 4096 bytes are 1024 frames. The table path's history is two frames longer, but the derived
    // table takes over the space from this offset on, so nothing beyond it can be expected to
    // survive.
    const std::vector<unsigned char> history(o.history(), o.history() + 4096);

    ASSERT_EQ(Zelvor_SetSamplingRate(o.handle, 44101), 0);
    const Zelvor_Instance *inst = o.inst();
    EXPECT_EQ(inst->arb_active, 1u);
    EXPECT_EQ(inst->gliding, 1u);
    EXPECT_EQ(inst->hist_fill, before.hist_fill);
    EXPECT_EQ(inst->hist_base, before.hist_base);
    EXPECT_EQ(inst->frac_pos, before.frac_pos);
    EXPECT_EQ(inst->history, before.history);
    EXPECT_EQ(inst->work, before.work);
    EXPECT_EQ(inst->hist_need, 37u);
    // The target already belongs to the new pair: 44101 / 48000 gives a step of 30106, and 30106 *
    // 1024 = 30828544.
    EXPECT_EQ(inst->target_ratio, expected_fields(44101, 48000).target);
    EXPECT_EQ(0, std::memcmp(o.history(), history.data(), history.size()));
    EXPECT_EQ(reinterpret_cast<const unsigned char *>(inst->coef), o.history() + 4096);
    EXPECT_TRUE(o.buffer.guards_intact());
}

}  // namespace
