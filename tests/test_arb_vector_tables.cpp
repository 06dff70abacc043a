// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The constant tables of the vector arbitrary-ratio kernels: every entry as
// its rule gives it; for the column table, for every fraction f, the
// coefficient each lane yields equal to the tap the inner filter forms from
// the derived table at cut-off scale 32768 (zero where the wing has no tap);
// the pair table holding the derived table's entries side by side.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "arb/arb_vector_tables.h"
#include "arb/derived_table.h"
#include "arb_column_design.h"

namespace {

using namespace roduvivir;

struct Derived {
    std::vector<int16_t> table = std::vector<int16_t>(2 * kHalfFilterPoints);
    Derived() { build_derived_table(table.data()); }
    const int16_t *h() const { return table.data(); }
    const int16_t *dh() const { return table.data() + kDeltaOffset; }
};

TEST(ArbColumnTable, EveryEntryFollowsItsRule) {
    const Derived d;
    int mismatches = 0;
    for (uint32_t row = 0; row < kColumnRows; ++row) {
        const int16_t *entries = kArbColumnTable + row * kColumnRowEntries;
        for (uint32_t lane = 0; lane < kColumnLanes && mismatches < 10; ++lane) {
            const auto e = roduvivir_design::column_entry(d.h(), d.dh(), row, lane);
            if (entries[column_base_offset(lane)] != e.base ||
                entries[column_delta_offset(lane)] != e.delta) {
                ADD_FAILURE() << "row " << row << " lane " << lane;
                ++mismatches;
            }
        }
    }
}

TEST(ArbColumnTable, LanesGiveTheInnerFilterTaps) {
    const Derived d;
    const int16_t *h = d.h();
    const int16_t *dh = d.dh();
    auto coefficient = [&](uint32_t q) {
        return h[q >> 7] + ((static_cast<int32_t>(q & 127) * dh[q >> 7]) >> 7);
    };
    int mismatches = 0;
    for (uint32_t f = 0; f < 32768 && mismatches < 10; ++f) {
        // The taps by the inner filter's rule, placed on the window x[k - 18 + lane].
        int32_t expected[kColumnLanes] = {};
        uint32_t lane = kColumnPastLanes;
        for (uint32_t q = f; (q >> 7) < kHalfFilterPoints; q += 32768) expected[--lane] = coefficient(q);
        lane = kColumnPastLanes;
        for (uint32_t q = 32768 - f; (q >> 7) < kHalfFilterPoints - 1; q += 32768) {
            ASSERT_LT(lane, kColumnLanes);
            expected[lane++] = coefficient(q);
        }
        const int16_t *row = kArbColumnTable + column_row(f) * kColumnRowEntries;
        const int32_t r = static_cast<int32_t>(f & 127);
        for (lane = 0; lane < kColumnLanes; ++lane) {
            const int32_t got =
                row[column_base_offset(lane)] + ((r * row[column_delta_offset(lane)]) >> 7);
            if (got != expected[lane]) {
                ADD_FAILURE() << "f " << f << " lane " << lane << ": " << got << " instead of "
                              << expected[lane];
                ++mismatches;
            }
        }
    }
}

TEST(ArbColumnTable, RowsAreAlignedForVectorLoads) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(kArbColumnTable) % 32, 0u);
    EXPECT_EQ(kColumnRowEntries * sizeof(int16_t) % 32, 0u);
}

TEST(ArbPairTable, HoldsTheDerivedTableSideBySideThenZeros) {
    const Derived d;
    for (uint32_t i = 0; i < kPairTableIndices; ++i) {
        const auto e = roduvivir_design::pair_entry(d.h(), d.dh(), i);
        ASSERT_EQ(kArbPairTable[2 * i], e.base) << "index " << i;
        ASSERT_EQ(kArbPairTable[2 * i + 1], e.delta) << "index " << i;
        const bool in_table = i < kHalfFilterPoints;
        ASSERT_EQ(kArbPairTable[2 * i], in_table ? d.h()[i] : 0) << "index " << i;
        ASSERT_EQ(kArbPairTable[2 * i + 1], in_table ? d.dh()[i] : 0) << "index " << i;
    }
}

}  // namespace
