// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The single-instance entry points: sizes, what Open validates and writes,
// the retune rules (range, glide length and step), what Reset clears and
// keeps, how Process rounds the byte counts, and the refusals that must leave
// everything as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "roduvivir32.h"
#include "support_instance.h"

namespace {

using support::GuardedBuffer;
using support::kPattern;
using support::make_param;
using support::OpenedInstance;

// Ratio 1.0 in Q25, that is 33554432. Ratios are input rate over output rate, so a value below
// this means that less than one input frame passes per output frame.
constexpr uint32_t kQ25 = 1u << 25;

// Q25 in/out rounded half up, restated in 64 bits.
uint32_t q25(uint64_t in, uint64_t out) {
    // Doubling both numerator and denominator turns the added half into a whole number: floor(in *
    // 2^25 / out + 1/2). For 44100 and 48000 the exact value is 30828134.4 and the result
    // 30828134. A 32-bit rate shifted by 26 needs 58 bits, so the sum cannot overflow. An output
    // rate of 0 yields 0, the ratio expected of an instance opened with both rates 0.
    return out ? static_cast<uint32_t>(((in << 26) + out) / (2 * out)) : 0;
}

// The differences are taken in 64 bits because a falling ratio makes them negative, which unsigned
// subtraction would wrap.
int32_t glide_step(uint32_t target, uint32_t from, uint32_t frames) {
    // Output rates below 50 Hz give a glide of zero frames; returning here keeps the division
    // below from dividing by zero.
    if (frames == 0) return 0;
    const int64_t diff = int64_t{target} - int64_t{from};
    // This is diff / frames + 1/2 with C++ division, which truncates toward zero, so rises and
    // falls round differently. Over 960 frames a difference of +2726298 gives 5453556 / 1920 =
    // 2840, while -2726298 gives -5451636 / 1920 = -2839, although both lie 2839.9 from zero. A
    // symmetric rounding here would disagree with the literal steps in the glide test.
    return static_cast<int32_t>((int64_t{frames} + 2 * diff) / (2 * int64_t{frames}));
}

// Repeatable samples with large jumps between neighbours: the values start -10000, -2081, 5838,
// -6254. The remainder is at most 20010, so the range is -10000 to 10010 and the cast to 16 bits
// loses nothing.
std::vector<int16_t> test_signal(std::size_t samples) {
    std::vector<int16_t> s(samples);
    for (std::size_t i = 0; i < samples; ++i) s[i] = static_cast<int16_t>((i * 7919) % 20011 - 10000);
    return s;
}

// Runs one Process call with room to spare; returns the output bytes written.
uint32_t feed(OpenedInstance &o, uint32_t in_frames) {
    const uint32_t in_ch = o.param.in_channel, out_ch = o.param.out_channel;
    const std::vector<int16_t> in = test_signal(std::size_t{in_frames} * in_ch);
    // The room is counted in 32-bit samples whatever the format: eight output frames per input
    // frame plus 64 samples. A 16-bit instance therefore gets twice that number of frames.
    std::vector<int32_t> out(std::size_t{in_frames} * 8 * out_ch + 64);
    // The signal is handed over as 16-bit samples even to formats with 32-bit input, where the
    // same bytes make half as many frames: 100 mono frames are 200 bytes, which format 3 takes as
    // 50 frames.
    uint32_t in_bytes = static_cast<uint32_t>(in.size() * 2);
    uint32_t out_bytes = static_cast<uint32_t>(out.size() * 4);
    // The result is dropped on purpose; callers look at the output count, which goes in as the
    // room and comes back as the bytes written.
    Zelvor_Process(o.handle, nullptr, in.data(), &in_bytes, out.data(), &out_bytes);
    return out_bytes;
}

// An empty range counts as a match, so a length of 0 would make a check pass without looking at a
// byte.
bool all_bytes(const unsigned char *p, std::size_t n, unsigned char value) {
    return std::all_of(p, p + n, [value](unsigned char b) { return b == value; });
}

// ---- Records --------------------------------------------------------------

static_assert(sizeof(void *) != 8 || sizeof(Zelvor_Instance) <= 136,
              "the instance record must fit its 136-byte allowance");
// Five 32-bit fields without padding. Callers fill this record, so a swapped or widened field
// would change how their bytes are read; here it stops the build instead.
static_assert(sizeof(Zelvor_Param) == 20 && offsetof(Zelvor_Param, in_sampling_rate) == 0 &&
              offsetof(Zelvor_Param, in_channel) == 4 &&
              offsetof(Zelvor_Param, out_sampling_rate) == 8 &&
              offsetof(Zelvor_Param, out_channel) == 12 && offsetof(Zelvor_Param, pcm_format) == 16);
// The sign of these fields matters: the steps can be negative, as a falling glide shows, while
// ratio and position are unsigned. An implicit conversion would hide a changed type from the value
// checks further down, so the types are compared exactly.
static_assert(std::is_same_v<decltype(Zelvor_Instance::gain), int32_t> &&
              std::is_same_v<decltype(Zelvor_Instance::phase_step), int32_t> &&
              std::is_same_v<decltype(Zelvor_Instance::phase), int32_t> &&
              std::is_same_v<decltype(Zelvor_Instance::ratio_step), int32_t> &&
              std::is_same_v<decltype(Zelvor_Instance::cur_ratio), uint32_t> &&
              std::is_same_v<decltype(Zelvor_Instance::frac_pos), uint32_t> &&
              std::is_same_v<decltype(Zelvor_Instance::coef), const int16_t *> &&
              std::is_same_v<decltype(Zelvor_Instance::coef_delta), const int16_t *>);

// The record's fields in their fixed order.
constexpr std::size_t kFieldOffsets[] = {
    offsetof(Zelvor_Instance, in_rate),      offsetof(Zelvor_Instance, out_rate),
    offsetof(Zelvor_Instance, in_channels),  offsetof(Zelvor_Instance, out_channels),
    offsetof(Zelvor_Instance, pcm_format),   offsetof(Zelvor_Instance, history),
    offsetof(Zelvor_Instance, hist_fill),    offsetof(Zelvor_Instance, hist_base),
    offsetof(Zelvor_Instance, hist_need),    offsetof(Zelvor_Instance, gain),
    offsetof(Zelvor_Instance, coef),         offsetof(Zelvor_Instance, phase_count),
    offsetof(Zelvor_Instance, tap_count),    offsetof(Zelvor_Instance, phase_step),
    offsetof(Zelvor_Instance, int_step),     offsetof(Zelvor_Instance, phase),
    offsetof(Zelvor_Instance, work),         offsetof(Zelvor_Instance, arb_active),
    offsetof(Zelvor_Instance, coef_delta),   offsetof(Zelvor_Instance, cur_ratio),
    offsetof(Zelvor_Instance, frac_pos),     offsetof(Zelvor_Instance, target_ratio),
    offsetof(Zelvor_Instance, ratio_step),   offsetof(Zelvor_Instance, gliding),
    offsetof(Zelvor_Instance, same_rate),    offsetof(Zelvor_Instance, glide_left),
    offsetof(Zelvor_Instance, first_block),
};
static_assert(kFieldOffsets[0] == 0);
// is_sorted alone would accept equal neighbours, so adjacent_find rules those out; together they
// demand strictly rising offsets. Moving a field in the record without moving it in the list above
// fails here.
static_assert(std::is_sorted(std::begin(kFieldOffsets), std::end(kFieldOffsets)) &&
              std::adjacent_find(std::begin(kFieldOffsets), std::end(kFieldOffsets)) ==
                  std::end(kFieldOffsets));
// With 8-byte pointers the last field's four bytes end at 136, which exactly uses up the
// allowance. Another field at the end would break the size check.
static_assert(sizeof(void *) != 8 || offsetof(Zelvor_Instance, first_block) == 132);

// Every field as a number, pointers into the buffer as offsets from it.
std::array<uint64_t, 27> field_values(const Zelvor_Instance &r, const void *buffer) {
    // A pointer less than 65536 bytes past the buffer's start becomes an offset, which makes
    // instances in two different buffers comparable. The largest size expected in these tests,
    // 43168, is below that limit. Null and pointers to data outside the buffer keep their plain
    // value, which is the same for both instances within one process.
    const auto rel = [buffer](const void *p) -> uint64_t {
        const auto b = reinterpret_cast<uintptr_t>(buffer), q = reinterpret_cast<uintptr_t>(p);
        return q >= b && q - b < 65536 ? q - b : q;
    };
    // The signed fields need the explicit casts, since brace initialisation refuses to narrow
    // int32_t to uint64_t. Listing fields instead of comparing raw memory also keeps padding
    // bytes, which may hold garbage, out of the result. A new record field must be added here and
    // the array length raised, or the comparisons will not see it.
    return {r.in_rate,    r.out_rate,       r.in_channels,  r.out_channels,
            r.pcm_format, rel(r.history),   r.hist_fill,    r.hist_base,
            r.hist_need,  uint32_t(r.gain), rel(r.coef),    r.phase_count,
            r.tap_count,  uint32_t(r.phase_step), r.int_step, uint32_t(r.phase),
            rel(r.work),  r.arb_active,     rel(r.coef_delta), r.cur_ratio,
            r.frac_pos,   r.target_ratio,   uint32_t(r.ratio_step), r.gliding,
            r.same_rate,  r.glide_left,     r.first_block};
}

// ---- Zelvor_GetBufferSize ---------------------------------------------------

TEST(GetBufferSize, DependsOnFormatAndStereoHistoryOnly) {
    struct Case {
        uint32_t format, in_ch, out_ch, size;
    };
    // With 8-byte pointers the sizes are the 136-byte record plus 19464 bytes for a 16-bit format,
    // and twice that, 38928, for any other format value. Two channels on both sides add 1026
    // samples: 2052 bytes at 16 bits, 4104 at 32. One stereo side is not enough, and 3 -> 3
    // channels counts as mono history.
    const Case cases[] = {
        {0, 1, 1, 19600}, {0, 1, 2, 19600}, {0, 2, 1, 19600}, {0, 2, 2, 21652},
        {1, 1, 1, 39064}, {2, 2, 1, 39064}, {3, 1, 2, 39064}, {1, 2, 2, 43168},
        {2, 2, 2, 43168}, {3, 2, 2, 43168}, {9, 1, 1, 39064}, {9, 2, 2, 43168},
        {0, 0, 7, 19600}, {0xFFFFFFFF, 3, 3, 39064},  // nothing is validated
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.in_ch << " -> "
                                        << c.out_ch);
        const Zelvor_Param p = make_param(48000, 44100, c.in_ch, c.out_ch, c.format);
        // Both start at 1 so that the expected scratch size of 0 has to be written by the call.
        uint32_t size = 1, scratch = 1;
        EXPECT_EQ(Zelvor_GetBufferSize(&size, &scratch, &p), 0);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(scratch, 0u);
    }
}

TEST(GetBufferSize, RefusesNullPointersWritingNothing) {
    const Zelvor_Param p = make_param(48000, 44100);
    // Two different nonzero values, so that a cleared, swapped or partly written result would show
    // after the refusals.
    uint32_t size = 7, scratch = 9;
    EXPECT_EQ(Zelvor_GetBufferSize(nullptr, &scratch, &p), -1);
    EXPECT_EQ(Zelvor_GetBufferSize(&size, nullptr, &p), -1);
    EXPECT_EQ(Zelvor_GetBufferSize(&size, &scratch, nullptr), -1);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(scratch, 9u);
}

// ---- Zelvor_Open ------------------------------------------------------------

TEST(Open, EqualRates) {
    OpenedInstance o(make_param(48000, 48000, 2, 1));
    ASSERT_EQ(o.status, 0);
    // The handle is the caller's buffer itself: the record lies at its start, so the buffer must
    // outlive the handle.
    EXPECT_EQ(o.handle, o.buffer.data());
    const Zelvor_Instance *inst = o.inst();
    EXPECT_EQ(inst->in_rate, 48000u);
    EXPECT_EQ(inst->out_rate, 48000u);
    EXPECT_EQ(inst->in_channels, 2u);
    EXPECT_EQ(inst->out_channels, 1u);
    EXPECT_EQ(inst->pcm_format, 0u);
    EXPECT_EQ(inst->same_rate, 1u);
    EXPECT_EQ(inst->cur_ratio, kQ25);
    // Equal rates set the target although no glide runs; a table pair leaves it 0 until a retune.
    EXPECT_EQ(inst->target_ratio, kQ25);
    EXPECT_EQ(inst->first_block, 1u);
    EXPECT_EQ(inst->gliding, 0u);
    EXPECT_EQ(inst->glide_left, 0u);
    EXPECT_EQ(inst->frac_pos, 0u);
    // One frame of history is enough for a copy, and it is the cause of the one-frame delay seen
    // in the driver tests. No coefficients are needed, hence the null pointer below.
    EXPECT_EQ(inst->hist_need, 1u);
    EXPECT_EQ(inst->coef, nullptr);
    EXPECT_EQ(inst->arb_active, 0u);
}

TEST(Open, TablePair) {
    OpenedInstance o(make_param(44100, 48000, 2, 2));
    ASSERT_EQ(o.status, 0);
    EXPECT_EQ(o.inst()->cur_ratio, 30828134u);
    EXPECT_EQ(o.inst()->same_rate, 0u);
    EXPECT_EQ(o.inst()->arb_active, 0u);
    // These 18 frames are also the silent frames a reset puts in front of the input and the number
    // of zero frames that lead the output.
    EXPECT_EQ(o.inst()->hist_need, 18u);
    EXPECT_EQ(o.inst()->gain, 16008);
}

// Shared by the tests of Open and SetSamplingRate, which refuse with different codes: -1 for Open,
// -2 for a retune out of range.
struct RangeCase {
    uint32_t in, out;
    int32_t status;
};

TEST(Open, RatesAtMostFiftyTimesApart) {
    // Each limit is tried on both sides: 50 x 48000 = 2400000 passes and one more is refused, in
    // both directions. A single zero rate is refused. In the last row 50 x 100000000 is
    // 5000000000, which would wrap to 705032704 in 32 bits and wrongly refuse 4000000000, although
    // the rates are only 40 times apart.
    const RangeCase cases[] = {
        {2400000, 48000, 0},   {2400001, 48000, -1}, {48000, 2400000, 0}, {48000, 2400001, -1},
        {1000, 50000, 0},      {1000, 50001, -1},    {50000, 1000, 0},    {50001, 1000, -1},
        {1, 50, 0},            {1, 51, -1},          {0, 1, -1},          {1, 0, -1},
        // 50 x out exceeds 32 bits: still in range.
        {4294967295u, 100000000, 0}, {100000000, 4294967295u, 0}, {4000000000u, 100000000, 0},
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
        OpenedInstance o(make_param(c.in, c.out));
        EXPECT_EQ(o.status, c.status);
        // A refused Open writes no record, so the fields may be read only after success.
        if (o.status == 0) {
            EXPECT_EQ(o.inst()->cur_ratio, q25(c.in, c.out));
            EXPECT_TRUE(o.buffer.guards_intact());
        }
    }
}

TEST(Open, RatioIsQ25RoundedHalfUp) {
    const std::pair<uint32_t, uint32_t> pairs[] = {
        {44100, 48000}, {48000, 44100}, {8000, 48001}, {2400000, 48000}, {960, 48000},
        {3, 2},         {1, 3},         {2, 3}};
    for (const auto &[in, out] : pairs) {
        OpenedInstance o(make_param(in, out));
        ASSERT_EQ(o.status, 0);
        EXPECT_EQ(o.inst()->cur_ratio, q25(in, out)) << in << " -> " << out;
    }
    // Literal values pin the helper itself, which otherwise serves as the expected result: this
    // one rounds up and the next rounds down.
    EXPECT_EQ(q25(1, 3), 11184811u);  // 2^25 / 3 = 11184810.67
    EXPECT_EQ(q25(2, 3), 22369621u);  // 22369621.33
}

TEST(Open, RefusalWritesNothing) {
    // Each row breaks one rule only, so no refusal can be owed to another: channel counts of 0 and
    // 3 on either side, the first format past 3, and a rate just over the fifty-fold limit.
    const Zelvor_Param bad[] = {
        make_param(48000, 44100, 0, 1), make_param(48000, 44100, 3, 1),
        make_param(48000, 44100, 1, 0), make_param(48000, 44100, 1, 3),
        make_param(48000, 44100, 1, 1, 4), make_param(2400001, 48000),
    };
    for (const Zelvor_Param &p : bad) {
        SCOPED_TRACE(testing::Message() << p.in_sampling_rate << " -> " << p.out_sampling_rate
                                        << " ch " << p.in_channel << "/" << p.out_channel
                                        << " format " << p.pcm_format);
        // This is the largest size GetBufferSize is expected to report, enough for each row had it
        // been accepted. The fill pattern makes a stray write visible.
        GuardedBuffer buffer(43168);
        int sentinel;
        // The address of a local is a non-null value that Open could not produce, so an
        // overwritten handle is noticed. The local's own value is never read.
        void *handle = &sentinel;
        EXPECT_EQ(Zelvor_Open(&handle, buffer.data(), &p), -1);
        EXPECT_EQ(handle, &sentinel);
        EXPECT_TRUE(all_bytes(buffer.data(), buffer.size(), kPattern));
        EXPECT_TRUE(buffer.guards_intact());
    }
}

TEST(Open, RefusesNullAndMisalignedPointers) {
    const Zelvor_Param p = make_param(44100, 48000, 2, 2);
    // The 16 spare bytes keep the full instance size available behind each shifted start, leaving
    // alignment as the reason to refuse.
    GuardedBuffer buffer(21652 + 16);
    int sentinel;
    void *handle = &sentinel;
    EXPECT_EQ(Zelvor_Open(nullptr, buffer.data(), &p), -1);
    EXPECT_EQ(Zelvor_Open(&handle, nullptr, &p), -1);
    EXPECT_EQ(Zelvor_Open(&handle, buffer.data(), nullptr), -1);
    // Covers each misaligned start within one alignment unit, for example 1 to 7 where the record
    // needs 8.
    for (std::size_t offset = 1; offset < alignof(Zelvor_Instance); ++offset) {
        EXPECT_EQ(Zelvor_Open(&handle, buffer.data() + offset, &p), -1) << "offset " << offset;
    }
    EXPECT_EQ(handle, &sentinel);
    EXPECT_TRUE(all_bytes(buffer.data(), buffer.size(), kPattern));
}

TEST(Open, BothRatesZeroIsEqualRatesWithRatioZero) {
    for (uint32_t format : {0u, 1u, 3u}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        OpenedInstance o(make_param(0, 0, 2, 2, format));
        ASSERT_EQ(o.status, 0);
        const Zelvor_Instance *inst = o.inst();
        EXPECT_EQ(inst->same_rate, 1u);
        EXPECT_EQ(inst->cur_ratio, 0u);
        EXPECT_EQ(inst->target_ratio, 0u);
        EXPECT_EQ(inst->hist_need, 1u);
        EXPECT_EQ(inst->arb_active, 0u);
        // Nothing divides by zero or hangs on such an instance.
        std::vector<int32_t> in(2 * 300, 1000), out(2 * 300);
        // The same 1200 bytes are 300 stereo frames in formats 0 and 1 but 150 in format 3. The
        // room is 2400 bytes, or 600 frames at 16-bit output and 300 at 32-bit.
        uint32_t in_bytes = 4 * 300, out_bytes = static_cast<uint32_t>(out.size() * 4);
        const uint32_t room = out_bytes;
        const int32_t consumed =
            Zelvor_Process(o.handle, nullptr, in.data(), &in_bytes, out.data(), &out_bytes);
        // Only the sign is checked: at ratio 0 the 16-bit interpolator does not advance its input,
        // so the amount consumed depends on the format.
        EXPECT_GE(consumed, 0);
        EXPECT_LE(out_bytes, room);
        EXPECT_EQ(Zelvor_Reset(o.handle), 0);
        EXPECT_TRUE(o.buffer.guards_intact());
    }
}

// Open gives every field a defined value: two buffers of different garbage
// must hold the same record afterwards.
TEST(Open, WritesEveryRecordField) {
    const Zelvor_Param params[] = {make_param(48000, 48000), make_param(44100, 48000, 2, 2),
                                   make_param(48000, 8000, 1, 2, 3), make_param(44101, 48000),
                                   make_param(48000, 5000, 2, 2, 1)};
    for (const Zelvor_Param &p : params) {
        SCOPED_TRACE(testing::Message() << p.in_sampling_rate << " -> " << p.out_sampling_rate);
        // 0xA5 and 0x5A are bitwise complements, so a byte that Open left alone differs between
        // the two buffers.
        OpenedInstance a(p, 0xA5), b(p, 0x5A);
        ASSERT_EQ(a.status, 0);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(field_values(*a.inst(), a.buffer.data()), field_values(*b.inst(), b.buffer.data()));
    }
}

TEST(Open, FieldsNoSetUpOwnsAreZero) {
    // The garbage fill matters: on a zeroed buffer these checks would pass even if Open never
    // wrote the fields.
    OpenedInstance table(make_param(44100, 48000), 0xA5);
    ASSERT_EQ(table.status, 0);
    EXPECT_EQ(table.inst()->coef_delta, nullptr);
    EXPECT_EQ(table.inst()->target_ratio, 0u);
    EXPECT_EQ(table.inst()->ratio_step, 0);
    EXPECT_EQ(table.inst()->gliding, 0u);
    EXPECT_EQ(table.inst()->glide_left, 0u);
    EXPECT_EQ(table.inst()->frac_pos, 0u);

    OpenedInstance arb(make_param(44101, 48000), 0xA5);
    ASSERT_EQ(arb.status, 0);
    // Tap count, whole step and phase belong to the table path, so an instance on the arbitrary
    // path must still find them cleared rather than filled with garbage.
    EXPECT_EQ(arb.inst()->tap_count, 0u);
    EXPECT_EQ(arb.inst()->int_step, 0u);
    EXPECT_EQ(arb.inst()->phase, 0);
    EXPECT_EQ(arb.inst()->ratio_step, 0);
    EXPECT_EQ(arb.inst()->gliding, 0u);
    EXPECT_EQ(arb.inst()->glide_left, 0u);

    OpenedInstance equal(make_param(48000, 48000), 0xA5);
    ASSERT_EQ(equal.status, 0);
    EXPECT_EQ(equal.inst()->coef_delta, nullptr);
    EXPECT_EQ(equal.inst()->ratio_step, 0);
    EXPECT_EQ(equal.inst()->phase, 0);
}

TEST(Open, ReopeningTheSameBufferStartsAfresh) {
    OpenedInstance o(make_param(48000, 48000, 2, 2));
    ASSERT_EQ(o.status, 0);
    ASSERT_EQ(Zelvor_SetSamplingRate(o.handle, 44100), 0);
    // Retune and feed leave a running glide, a moved position and a used history in the buffer, so
    // that state carried over by the second Open would show in the comparison.
    feed(o, 500);
    const Zelvor_Param p = make_param(44101, 48000, 2, 2);
    ASSERT_EQ(Zelvor_Open(&o.handle, o.buffer.data(), &p), 0);
    OpenedInstance fresh(p);
    EXPECT_EQ(field_values(*o.inst(), o.buffer.data()),
              field_values(*fresh.inst(), fresh.buffer.data()));
}

// ---- Zelvor_SetSamplingRate ---------------------------------------------------

TEST(SetSamplingRate, RangeAtOutput48000) {
    // The retune compares whole quotients, so its upper limit is looser than the one in Open:
    // 2400049 / 50 is 48000 and passes, 2400050 / 50 is 48001 and does not. At the lower end 48000
    // / 50 = 960, so 960 is accepted and 959 refused.
    const RangeCase cases[] = {{2400049, 48000, 0}, {2400050, 48000, -2}, {960, 48000, 0},
                               {959, 48000, -2},    {0, 48000, -2},       {0xFFFFFFFF, 48000, -2}};
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "new rate " << c.in);
        OpenedInstance o(make_param(48000, 48000, 2, 2));
        ASSERT_EQ(o.status, 0);
        // The snapshot takes in the history and tables as well as the record, so a refusal that
        // had already begun to rebuild them would be caught.
        const std::vector<unsigned char> before = o.buffer.snapshot();
        EXPECT_EQ(Zelvor_SetSamplingRate(o.handle, c.in), c.status);
        if (c.status == 0) {
            EXPECT_EQ(o.inst()->in_rate, c.in);
            EXPECT_EQ(o.inst()->gliding, 1u);
        } else {
            EXPECT_EQ(o.buffer.snapshot(), before) << "a refused retune changed the instance";
        }
        EXPECT_TRUE(o.buffer.guards_intact());
    }
}

TEST(SetSamplingRate, GlideOverTwentyMillisecondsOfOutput) {
    struct Case {
        uint32_t open_in, out, new_in;
        uint32_t frames;
        int32_t step;  // 0: restate the rule
    };
    // The frame count is the output rate divided by 50 and rounded down: 960 at 48000, 882 at
    // 44100, 20 at 1000, and 0 at 40 or 49. The first two rows carry literal steps, which check
    // the helper along with the library.
    const Case cases[] = {
        {48000, 48000, 44100, 960, -2839},  // falls: truncated toward zero
        {44100, 48000, 48000, 960, 2840},   // rises: rounded to nearest
        {48000, 44100, 44100, 882, 0},  // to equal rates
        {8000, 1000, 7777, 20, 0},
        {30, 40, 50, 0, 0},                 // below 50 Hz: no glide frames, no step
        {49, 49, 60, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.open_in << " -> " << c.out << ", retune to " << c.new_in);
        OpenedInstance o(make_param(c.open_in, c.out));
        ASSERT_EQ(o.status, 0);
        const uint32_t from = o.inst()->cur_ratio;
        ASSERT_EQ(Zelvor_SetSamplingRate(o.handle, c.new_in), 0);
        const Zelvor_Instance *inst = o.inst();
        // A literal step wins where the row has one; otherwise the rule is restated from the ratio
        // before the retune. For the rows without glide frames the rule itself gives 0.
        const int32_t step = c.step ? c.step : glide_step(q25(c.new_in, c.out), from, c.frames);
        EXPECT_EQ(inst->glide_left, c.frames);
        EXPECT_EQ(inst->ratio_step, step);
        EXPECT_EQ(inst->gliding, 1u);
        EXPECT_EQ(inst->in_rate, c.new_in);
        EXPECT_EQ(inst->cur_ratio, from) << "the glide moves cur_ratio, not the retune";
        EXPECT_EQ(inst->same_rate, c.new_in == c.out ? 1u : 0u);
        // The path follows the new pair, not the one opened: a pair that CheckTableRelation
        // accepts, equal rates included, turns the arbitrary path off.
        EXPECT_EQ(inst->arb_active, CheckTableRelation(c.new_in, c.out) ? 0u : 1u);
        if (!inst->arb_active) {
            EXPECT_EQ(inst->target_ratio, q25(c.new_in, c.out));
        }
    }
}

TEST(SetSamplingRate, SecondRetuneStartsFromTheRatioReached) {
    OpenedInstance o(make_param(48000, 48000, 2, 2));
    ASSERT_EQ(o.status, 0);
    ASSERT_EQ(Zelvor_SetSamplingRate(o.handle, 44100), 0);
    // About 300 output frames are well short of the 960 in the glide, so the ratio has moved but
    // not arrived.
    ASSERT_GT(feed(o, 300), 0u);
    const uint32_t reached = o.inst()->cur_ratio;
    ASSERT_NE(reached, kQ25) << "precondition: the glide has moved the ratio";
    ASSERT_EQ(Zelvor_SetSamplingRate(o.handle, 32000), 0);
    EXPECT_EQ(o.inst()->glide_left, 960u);
    // The step is measured from the ratio reached, not from the abandoned target of 44100 Hz.
    // Starting anywhere else would make the pitch jump at the second retune.
    EXPECT_EQ(o.inst()->ratio_step, glide_step(q25(32000, 48000), reached, 960));
    EXPECT_EQ(o.inst()->target_ratio, q25(32000, 48000));
}

TEST(SetSamplingRate, CurrentRateLeavesARunningGlideAlone) {
    OpenedInstance o(make_param(48000, 48000, 2, 2));
    ASSERT_EQ(o.status, 0);
    ASSERT_EQ(Zelvor_SetSamplingRate(o.handle, 44100), 0);
    ASSERT_GT(feed(o, 200), 0u);
    ASSERT_EQ(o.inst()->gliding, 1u);
    // Taken in mid-glide: if the call treated the current rate as a new one, it would set the
    // frames left back to 960 and work out a new step.
    const std::vector<unsigned char> before = o.buffer.snapshot();
    EXPECT_EQ(Zelvor_SetSamplingRate(o.handle, 44100), 0);
    EXPECT_EQ(o.buffer.snapshot(), before);
}

TEST(SetSamplingRate, ZeroOutputRateAcceptsOnlyZero) {
    OpenedInstance o(make_param(0, 0));
    ASSERT_EQ(o.status, 0);
    const std::vector<unsigned char> before = o.buffer.snapshot();
    // Rates 1 and 49 are the telling ones: divided by 50 they give 0, which is not above an output
    // rate of 0, so the division test alone would accept them.
    for (uint32_t rate : {1u, 49u, 50u, 48000u}) {
        EXPECT_EQ(Zelvor_SetSamplingRate(o.handle, rate), -2) << rate;
        EXPECT_EQ(o.buffer.snapshot(), before);
    }
    // Zero is already the current rate, so the call succeeds and changes nothing.
    EXPECT_EQ(Zelvor_SetSamplingRate(o.handle, 0), 0);
    EXPECT_EQ(o.buffer.snapshot(), before);
}

// Below 50 Hz out, 0 / 50 > out is false and out / 50 > 0 is false too, so the
// division test alone would let an input rate of 0 through; its ratio 0 never
// advances the input and every call would fill the whole output room.
TEST(SetSamplingRate, RefusesAnInputRateOfZero) {
    // 1 and 49 lie below the 50 Hz at which the division test starts to catch a zero input rate;
    // 50 and 48000 lie where it does. The refusal must be the same on both sides.
    for (uint32_t out : {1u, 49u, 50u, 48000u}) {
        for (uint32_t format : {0u, 3u}) {
            SCOPED_TRACE(testing::Message() << out << " Hz out, format " << format);
            OpenedInstance o(make_param(out, out, 1, 1, format));
            ASSERT_EQ(o.status, 0);
            ASSERT_GT(feed(o, 100), 0u);
            const std::vector<unsigned char> before = o.buffer.snapshot();
            EXPECT_EQ(Zelvor_SetSamplingRate(o.handle, 0), -2);
            EXPECT_EQ(o.buffer.snapshot(), before);
        }
    }
}

// A missing handle gives -1, which callers can tell from the -2 of a rate out of range.
TEST(SetSamplingRate, NullHandle) { EXPECT_EQ(Zelvor_SetSamplingRate(nullptr, 48000), -1); }

// ---- Zelvor_Reset -------------------------------------------------------------

TEST(Reset, RearmsLeadingZerosAndClearsTheHistory) {
    OpenedInstance o(make_param(44100, 48000, 2, 2));
    ASSERT_EQ(o.status, 0);
    ASSERT_GT(feed(o, 997), 0u);
    ASSERT_EQ(o.inst()->first_block, 0u);
    // 4104 bytes are 1026 stereo frames of four bytes. Without this check, the zeros expected
    // after the reset could have been there all along.
    ASSERT_FALSE(all_bytes(o.history(), 4104, 0)) << "precondition: the history holds input";
    EXPECT_EQ(Zelvor_Reset(o.handle), 0);
    const Zelvor_Instance *inst = o.inst();
    EXPECT_EQ(inst->first_block, 1u);
    EXPECT_TRUE(all_bytes(o.history(), 4104, 0));
    // Fill and base are both equal to the 18 frames needed: the history holds silence only, and
    // the position stands just behind it, where new input will go.
    EXPECT_EQ(inst->hist_fill, 18u);
    EXPECT_EQ(inst->hist_base, 18u);
    EXPECT_EQ(inst->phase, 0);
    EXPECT_TRUE(o.buffer.guards_intact());
}

TEST(Reset, KeepsTheGlide) {
    OpenedInstance o(make_param(48000, 48000, 2, 2));
    ASSERT_EQ(o.status, 0);
    ASSERT_EQ(Zelvor_SetSamplingRate(o.handle, 44100), 0);
    ASSERT_GT(feed(o, 300), 0u);
    // A copy, not a pointer, because the reset works on the record in place.
    const Zelvor_Instance before = *o.inst();
    ASSERT_EQ(before.gliding, 1u);
    // Shows that the glide is partly used up, so a reset that restarted it at 960 would fail as
    // surely as one that dropped it.
    ASSERT_LT(before.glide_left, 960u);
    EXPECT_EQ(Zelvor_Reset(o.handle), 0);
    const Zelvor_Instance *inst = o.inst();
    EXPECT_EQ(inst->gliding, before.gliding);
    EXPECT_EQ(inst->glide_left, before.glide_left);
    // The ratio stays between the old and new rates. Clearing the glide alone would strand it
    // there, since it is the glide that moves it on to the target.
    EXPECT_EQ(inst->cur_ratio, before.cur_ratio);
    EXPECT_EQ(inst->target_ratio, before.target_ratio);
    EXPECT_EQ(inst->ratio_step, before.ratio_step);
    EXPECT_EQ(inst->in_rate, 44100u);
    EXPECT_EQ(inst->first_block, 1u);
}

// The fast reset clears 1026 frames and the phase, the arbitrary reset 1024
// frames and frac_pos; the current pair decides, not the path opened on.
TEST(Reset, TheCurrentPairChoosesTheReset) {
    struct Case {
        uint32_t open_in, retune;  // output 48000, 16-bit stereo
        bool table;
    };
    // The rows go from table to arbitrary, stay arbitrary, go from arbitrary to table and to equal
    // rates, and stay at equal rates. The rows that switch path would fail if the reset followed
    // the pair the instance was opened with.
    const Case cases[] = {
        {44100, 44101, false}, {44101, 44101, false}, {44101, 44100, true},
        {44101, 48000, true},  {48000, 48000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.open_in << " retuned to " << c.retune);
        OpenedInstance o(make_param(c.open_in, 48000, 2, 2));
        ASSERT_EQ(o.status, 0);
        if (c.retune != c.open_in) {
            ASSERT_EQ(Zelvor_SetSamplingRate(o.handle, c.retune), 0);
        }
        feed(o, 700);
        // Frames 1024 and 1025: the fast path's spare frames, the derived table's start.
        std::memset(o.history(), kPattern, 4104);
        // Nonzero values on purpose: each reset clears the position of its own path, and the
        // matching check below would mean nothing if the value were 0 already.
        o.inst()->phase = 5;
        o.inst()->frac_pos = 777;
        EXPECT_EQ(Zelvor_Reset(o.handle), 0);
        EXPECT_TRUE(all_bytes(o.history(), 4096, 0));
        EXPECT_EQ(o.inst()->hist_fill, o.inst()->hist_need);
        if (c.table) {
            EXPECT_TRUE(all_bytes(o.history() + 4096, 8, 0)) << "frames 1024 and 1025 not cleared";
            EXPECT_EQ(o.inst()->phase, 0);
        } else {
            // On the arbitrary path these eight bytes start the derived coefficient table, so
            // clearing them here would damage the coefficients used by later calls.
            EXPECT_TRUE(all_bytes(o.history() + 4096, 8, kPattern))
                << "the reset cleared the derived table";
            EXPECT_EQ(o.inst()->frac_pos, 0u);
        }
    }
}

TEST(Reset, NullHandle) { EXPECT_EQ(Zelvor_Reset(nullptr), -1); }

// ---- Zelvor_Process -------------------------------------------------------------

struct CallOutcome {
    // Together these fields hold what a call can change: result, both counts, output, record and
    // the memory behind the record. Two calls count as equal only if all of it agrees.
    int64_t result;
    uint32_t in_left, out_written;
    std::vector<unsigned char> out;
    std::vector<unsigned char> history;  // history and whatever follows it
    std::array<uint64_t, 27> fields;
};

CallOutcome outcome(OpenedInstance &o, int64_t result, uint32_t in_left, uint32_t out_written,
                    const GuardedBuffer &out) {
    // The length runs from the end of the record to the end of the buffer, so it is right only
    // while the history starts directly behind the record; with a gap the copy would read past the
    // end.
    const std::size_t behind = o.buffer.size() - sizeof(Zelvor_Instance);
    return {result,
            in_left,
            out_written,
            out.snapshot(),
            {o.history(), o.history() + behind},
            field_values(*o.inst(), o.buffer.data())};
}

// Process rounds both counts down to whole frames, hands them to the driver
// of its format and reports the partial input frame back as not consumed.
TEST(Process, RoundsCountsToWholeFramesAndReportsThePartialFrame) {
    struct Case {
        Zelvor_Param param;
        uint32_t in_bytes, out_bytes;
        uint32_t in_frame, out_frame;
    };
    // The byte counts leave remainders on purpose: 7 bytes in frames of 4 are one frame and 3
    // over, 2049 in frames of 2 leave 1, and a room of 8007 in frames of 8 becomes 8000. A room of
    // 3 for frames of 4 rounds down to no room at all.
    const Case cases[] = {
        {make_param(44100, 48000, 2, 2), 7, 4803, 4, 4},
        {make_param(44100, 48000, 2, 2), 4099, 4803, 4, 4},
        {make_param(48000, 48000, 2, 1), 4101, 1001, 4, 2},
        {make_param(44101, 48000, 1, 2), 2049, 3, 2, 4},
        {make_param(44100, 48000, 2, 2, 1), 4099, 8007, 4, 8},
        {make_param(48000, 32000, 2, 1, 3), 8195, 4099, 8, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.param.in_sampling_rate << " -> "
                                        << c.param.out_sampling_rate << " format "
                                        << c.param.pcm_format << ", " << c.in_bytes << " in, "
                                        << c.out_bytes << " out");
        // The extra sample covers an odd byte count: 7 bytes need four samples, while 7 / 2 alone
        // gives three.
        const std::vector<int16_t> signal = test_signal(c.in_bytes / 2 + 1);
        // Two identical instances take the same input, one through Process and one straight
        // through the driver with counts rounded by hand. The driver's outcome serves as the
        // expected value, so this checks the wrapper and not the conversion.
        OpenedInstance via_process(c.param), via_driver(c.param);
        ASSERT_EQ(via_process.status, 0);
        ASSERT_EQ(via_driver.status, 0);
        // The buffers have exactly the unrounded size, so a write beyond the room given to Process
        // hits the guard behind it.
        GuardedBuffer out_a(c.out_bytes, 0), out_b(c.out_bytes, 0);

        uint32_t in_a = c.in_bytes, out_a_bytes = c.out_bytes;
        const int64_t result_a = Zelvor_Process(via_process.handle, nullptr, signal.data(), &in_a,
                                                out_a.data(), &out_a_bytes);

        const uint32_t partial = c.in_bytes % c.in_frame;
        uint32_t in_b = c.in_bytes - partial, out_b_bytes = c.out_bytes - c.out_bytes % c.out_frame;
        const int64_t result_b =
            c.param.pcm_format == 0
                ? ZELVOR32_fastZuvConvert(via_driver.inst(), signal.data(), &in_b,
                                          reinterpret_cast<int16_t *>(out_b.data()), &out_b_bytes)
                : ZELVOR32_fastZuvConvert_32bit(via_driver.inst(), signal.data(), &in_b,
                                                reinterpret_cast<int32_t *>(out_b.data()),
                                                &out_b_bytes);

        const CallOutcome a = outcome(via_process, result_a, in_a, out_a_bytes, out_a);
        // The driver never heard of the partial frame, so its bytes are added to what it left over
        // before comparing with the count Process reports.
        const CallOutcome b = outcome(via_driver, result_b, in_b + partial, out_b_bytes, out_b);
        EXPECT_EQ(a.result, b.result);
        EXPECT_EQ(a.result % c.in_frame, 0);
        EXPECT_EQ(a.in_left, b.in_left);
        EXPECT_EQ(a.result + a.in_left, c.in_bytes) << "every byte is consumed or reported back";
        EXPECT_EQ(a.out_written, b.out_written);
        EXPECT_EQ(a.out_written % c.out_frame, 0u);
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(a.history, b.history);
        EXPECT_EQ(a.fields, b.fields);
        EXPECT_TRUE(out_a.guards_intact());
        EXPECT_TRUE(via_process.buffer.guards_intact());
    }
}

TEST(Process, SevenBytesOnStereo16BitHandOnOneFrame) {
    OpenedInstance o(make_param(44100, 48000, 2, 2));
    ASSERT_EQ(o.status, 0);
    const int16_t in[4] = {100, -100, 200, -200};
    GuardedBuffer out(4800, 0);
    uint32_t in_bytes = 7, out_bytes = 4800;
    EXPECT_EQ(Zelvor_Process(o.handle, nullptr, in, &in_bytes, out.data(), &out_bytes), 4);
    EXPECT_EQ(in_bytes, 3u);
    EXPECT_EQ(out_bytes, 0u) << "one frame opens no window";
    // The 18 silent frames from the reset plus the single whole frame.
    EXPECT_EQ(o.inst()->hist_fill, 19u);
    // Two samples per frame, so this skips the 18 silent frames and points at the first staged
    // input.
    const int16_t *staged = static_cast<const int16_t *>(o.inst()->history) + 2 * 18;
    EXPECT_EQ(staged[0], 100);
    EXPECT_EQ(staged[1], -100);
    // The input holds 200 at this place, so a zero shows that the three leftover bytes did not
    // reach the history.
    EXPECT_EQ(staged[2], 0) << "the partial frame must not be staged";
}

TEST(Process, RefusesNullPointersChangingNothing) {
    OpenedInstance o(make_param(44100, 48000, 2, 2));
    ASSERT_EQ(o.status, 0);
    // Gives the instance some input and a moved position first, so that a refusal which reset or
    // advanced it would show in the snapshot.
    feed(o, 100);
    const std::vector<unsigned char> before = o.buffer.snapshot();
    const std::vector<int16_t> in = test_signal(2 * 512);
    GuardedBuffer out(4096);
    uint32_t in_bytes = 2048, out_bytes = 4096;
    // Here the handle is the null under test. The second argument is null in successful calls too,
    // so it is not among the pointers refused.
    EXPECT_EQ(Zelvor_Process(nullptr, nullptr, in.data(), &in_bytes, out.data(), &out_bytes), -1);
    EXPECT_EQ(Zelvor_Process(o.handle, nullptr, nullptr, &in_bytes, out.data(), &out_bytes), -1);
    EXPECT_EQ(Zelvor_Process(o.handle, nullptr, in.data(), nullptr, out.data(), &out_bytes), -1);
    EXPECT_EQ(Zelvor_Process(o.handle, nullptr, in.data(), &in_bytes, nullptr, &out_bytes), -1);
    EXPECT_EQ(Zelvor_Process(o.handle, nullptr, in.data(), &in_bytes, out.data(), nullptr), -1);
    EXPECT_EQ(in_bytes, 2048u);
    EXPECT_EQ(out_bytes, 4096u);
    EXPECT_EQ(o.buffer.snapshot(), before);
    EXPECT_TRUE(all_bytes(out.data(), out.size(), kPattern));
    EXPECT_TRUE(out.guards_intact());
}

}  // namespace
