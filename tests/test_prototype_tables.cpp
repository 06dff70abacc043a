// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The library's prototype tables against their design rule and the properties
// the filter paths rely on: layout, shared samples across tables, branch gain.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <span>

#include "prototype_design.h"
#include "roduvivir32.h"

namespace {

struct Table {
    const char *name;
    std::span<const int16_t> data;
    uint32_t phases;
    size_t expected_size;
};

const Table kTables[] = {
    {"SRCTable1", SRCTable1, 24, 433},
    {"SRCTable2", SRCTable2, 441, 7939},
    {"SRCTable3", SRCTable3, 1280, 23041},
};

// Entry m (0 <= m <= 36 P) of the full symmetric filter that the half table describes.
int16_t full_filter(const Table &table, uint32_t m) {
    const uint32_t centre = 18 * table.phases;
    return table.data[m <= centre ? m : 2 * centre - m];
}

TEST(PrototypeTables, SizesAndEnds) {
    for (const Table &table : kTables) {
        SCOPED_TRACE(table.name);
        ASSERT_EQ(table.data.size(), table.expected_size);
        for (uint32_t n = 0; n < table.phases; ++n) EXPECT_EQ(table.data[n], 0) << "n = " << n;
        EXPECT_NE(table.data[table.phases], 0) << "t = -17 is the first non-zero entry";
        EXPECT_EQ(table.data.back(), 32767);
    }
}

TEST(PrototypeTables, EveryEntryFollowsTheDesignRule) {
    for (const Table &table : kTables) {
        SCOPED_TRACE(table.name);
        int mismatches = 0;
        for (uint32_t n = 0; n < table.data.size() && mismatches < 10; ++n) {
            const int16_t expected = roduvivir_design::prototype_entry(table.phases, n);
            if (table.data[n] != expected) {
                ++mismatches;
                ADD_FAILURE() << "entry " << n << " is " << table.data[n] << ", the design rule gives "
                              << expected;
            }
        }
    }
}

TEST(PrototypeTables, ValuesAtListedEntries) {
    const Table &t1 = kTables[0];
    const Table &t2 = kTables[1];
    const Table &t3 = kTables[2];
    struct Case {
        const Table &table;
        uint32_t n;
        int16_t value;
    };
    // Rows by instant t: 0, -0.25, -0.5, -1, -1.5, -2, -3, -10, -17.
    const Case cases[] = {
        {t1, 432, 32767}, {t2, 7938, 32767}, {t3, 23040, 32767},
        {t1, 426, 29621}, {t3, 22720, 29621},
        {t1, 420, 21268}, {t3, 22400, 21268},
        {t1, 408, 761},   {t2, 7497, 761},   {t3, 21760, 761},
        {t1, 396, -6872}, {t3, 21120, -6872},
        {t1, 384, -730},  {t2, 7056, -730},  {t3, 20480, -730},
        {t1, 360, 681},   {t2, 6615, 681},   {t3, 19200, 681},
        {t1, 192, -171},  {t2, 3528, -171},  {t3, 10240, -171},
        {t1, 24, 1},      {t2, 441, 1},      {t3, 1280, 1},
        // Unrounded 3737.4999995: anything less precise than double may round it up.
        {t3, 19715, 3737},
    };
    for (const Case &c : cases) EXPECT_EQ(c.table.data[c.n], c.value) << c.table.name << '[' << c.n << ']';
}

TEST(PrototypeTables, SameInstantSameValueAcrossTables) {
    // Tables with Pa and Pb phases share the instants that are multiples of 1 / gcd(Pa, Pb).
    for (size_t a = 0; a < std::size(kTables); ++a) {
        for (size_t b = a + 1; b < std::size(kTables); ++b) {
            const Table &ta = kTables[a];
            const Table &tb = kTables[b];
            SCOPED_TRACE(testing::Message() << ta.name << " / " << tb.name);
            const uint32_t g = std::gcd(ta.phases, tb.phases);
            for (uint32_t j = 0; j <= 18 * g; ++j) {
                ASSERT_EQ(ta.data[j * (ta.phases / g)], tb.data[j * (tb.phases / g)])
                    << "t = " << static_cast<double>(j) / g - 18.0;
            }
        }
    }
}

TEST(PrototypeTables, EveryBranchSumsToTheGainAdjustedUnity) {
    EXPECT_EQ(AdjustGain, 16008);
    for (const Table &table : kTables) {
        SCOPED_TRACE(table.name);
        int64_t total = 0;
        for (uint32_t phase = 0; phase < table.phases; ++phase) {
            int64_t sum = 0;
            for (uint32_t m = phase; m <= 36 * table.phases; m += table.phases) sum += full_filter(table, m);
            ASSERT_GE(sum, 33533) << "phase " << phase;
            ASSERT_LE(sum, 33543) << "phase " << phase;
            total += sum;
        }
        // Scaled by the Q14 gain, the average branch passes a constant at unity (32768).
        const double mean = static_cast<double>(total) / table.phases;
        EXPECT_NEAR(mean * AdjustGain / 16384.0, 32768.0, 1.0);
    }
}

}  // namespace
