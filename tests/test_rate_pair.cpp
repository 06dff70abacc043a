// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Rate-pair analysis: the reduced terms, the table that serves a pair and its
// phase factor, checked against the worked examples and against a plain
// restatement of the rule with std::gcd.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

#include "interface/rate_pair.h"
#include "roduvivir32.h"

namespace {

using roduvivir::GetTableRelation;

// The tests only compare this address and do not read through it. It is const rather than
// constexpr because a constant expression cannot contain a reinterpret_cast.
const int16_t *const kUntouchedTable = reinterpret_cast<const int16_t *>(0x1234);
constexpr uint32_t kUntouchedFactor = 0xDEADBEEF;

// The defaults are markers, so an output the call leaves alone can be told from one it writes. The
// terms start at all ones because 0 is a valid result, as for the pair 0, 0.
struct Relation {
    uint32_t result = 0;
    uint32_t larger = 0xFFFFFFFF;
    uint32_t smaller = 0xFFFFFFFF;
    const int16_t *table = kUntouchedTable;
    uint32_t factor = kUntouchedFactor;
};

Relation relate(uint32_t a, uint32_t b) {
    Relation r;
    r.result = GetTableRelation(a, b, &r.larger, &r.smaller, &r.table, &r.factor);
    return r;
}

// The terms are the rates divided by their gcd, and factor is the table's phase count over the
// larger term: 44100 and 48000 share 300, giving 160 and 147, and 1280 / 160 = 8. With a null
// table, factor is not compared.
struct Example {
    uint32_t a, b;
    uint32_t larger, smaller;
    const int16_t *table;  // nullptr: no table serves the pair
    uint32_t factor;
};

const Example kExamples[] = {
    {48000, 48000, 1, 1, SRCTable1, 24},
    {48000, 16000, 3, 1, SRCTable1, 8},
    {8000, 48000, 6, 1, SRCTable1, 4},
    {44100, 22050, 2, 1, SRCTable1, 12},
    {48000, 44000, 12, 11, SRCTable1, 2},
    {8000, 44100, 441, 80, SRCTable2, 1},
    {12000, 44100, 147, 40, SRCTable2, 3},
    {44100, 48000, 160, 147, SRCTable3, 8},
    {44100, 96000, 320, 147, SRCTable3, 4},
    {11025, 48000, 640, 147, SRCTable3, 2},
    {44100, 8820, 5, 1, SRCTable3, 256},
    {48000, 11000, 48, 11, nullptr, 0},
    {48000, 47999, 48000, 47999, nullptr, 0},
    {0, 0, 0, 0, nullptr, 0},
    // A larger term dividing 24 and 1280 takes the first table tried.
    {8000, 3000, 8, 3, SRCTable1, 3},
    // One rate 0: the gcd is the other rate.
    {0, 44100, 1, 0, SRCTable1, 24},
    {7, 0, 1, 0, SRCTable1, 24},
};

// The rates come separately from the example so that one row can check both orders; the expected
// terms are the same either way.
void expect_example(const Example &e, uint32_t a, uint32_t b) {
    SCOPED_TRACE(testing::Message() << "rates " << a << ", " << b);
    const Relation r = relate(a, b);
    EXPECT_EQ(r.larger, e.larger);
    EXPECT_EQ(r.smaller, e.smaller);
    if (e.table) {
        EXPECT_EQ(r.result, 1u);
        EXPECT_EQ(r.table, e.table);
        EXPECT_EQ(r.factor, e.factor);
    } else {
        EXPECT_EQ(r.result, 0u);
        EXPECT_EQ(r.table, kUntouchedTable) << "table output must stay as it was";
        EXPECT_EQ(r.factor, kUntouchedFactor) << "phase factor output must stay as it was";
    }
    EXPECT_EQ(CheckTableRelation(a, b), e.table ? 1u : 0u);
}

TEST(GetTableRelation, WorkedExamplesInBothOrders) {
    for (const Example &e : kExamples) {
        expect_example(e, e.a, e.b);
        expect_example(e, e.b, e.a);
    }
}

// The rule restated: reduce with std::gcd, then the first phase count that
// the larger term divides.
Relation reference(uint32_t a, uint32_t b) {
    Relation r;
    const uint32_t g = std::gcd(a, b);
    // The gcd is 0 only when both rates are 0, and dividing by it must then be avoided.
    r.larger = g ? std::max(a, b) / g : 0;
    r.smaller = g ? std::min(a, b) / g : 0;
    // A zero term would be a zero divisor in the modulo below. The table and factor keep their
    // markers, so the comparison also demands that the call left them alone.
    if (r.larger == 0) return r;
    // The order decides when several counts fit: a larger term of 3 divides both 24 and 441, and
    // takes SRCTable1 with factor 8.
    const std::pair<uint32_t, const int16_t *> tables[] = {
        {24, SRCTable1}, {441, SRCTable2}, {1280, SRCTable3}};
    for (const auto &[phases, table] : tables) {
        // For 44100 and 8820 the larger term is 5: 24 leaves 4, 441 leaves 1, and 1280 divides
        // evenly, giving factor 256.
        if (phases % r.larger == 0) {
            r.result = 1;
            r.table = table;
            r.factor = phases / r.larger;
            return r;
        }
    }
    return r;
}

// A failed ASSERT returns from this helper only, so the callers' loops go on to the remaining
// pairs.
void expect_matches_reference(uint32_t a, uint32_t b) {
    const Relation got = relate(a, b);
    const Relation want = reference(a, b);
    ASSERT_EQ(got.larger, want.larger) << a << ", " << b;
    ASSERT_EQ(got.smaller, want.smaller) << a << ", " << b;
    ASSERT_EQ(got.result, want.result) << a << ", " << b;
    ASSERT_EQ(got.table, want.table) << a << ", " << b;
    ASSERT_EQ(got.factor, want.factor) << a << ", " << b;
    ASSERT_EQ(CheckTableRelation(a, b), want.result) << a << ", " << b;
}

TEST(GetTableRelation, AgreesWithPlainGcdOnAGridOfRates) {
    // Reduced terms here stay at or below 400, so larger terms such as 441 and 640 are left to the
    // audio rates below.
    for (uint32_t a = 0; a <= 400; ++a) {
        for (uint32_t b = 0; b <= 400; ++b) expect_matches_reference(a, b);
    }
}

TEST(GetTableRelation, AgreesWithPlainGcdOnAudioAndExtremeRates) {
    // The top entries need all 32 unsigned bits. 3u << 30 with 1u << 31 has gcd 2^30, so the terms
    // are 3 and 2.
    const uint32_t rates[] = {1,      900,    1300,   4000,   5000,       7350,       8000,
                              8820,   11025,  12000,  16000,  22050,      24000,      25000,
                              32000,  44100,  47999,  48000,  48001,      50000,      64000,
                              88200,  96000,  176400, 192000, 384000,     2400000,    2400049,
                              1u << 31, 3u << 30, 0xFFFFFFFEu, 0xFFFFFFFFu, 0x80000001u};
    for (uint32_t a : rates) {
        for (uint32_t b : rates) expect_matches_reference(a, b);
        expect_matches_reference(a, 0);
    }
}

}  // namespace
