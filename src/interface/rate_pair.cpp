// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "interface/rate_pair.h"

#include <numeric>

#include "roduvivir32.h"

namespace roduvivir {
namespace {

// Reduces two rates to lowest terms and picks the first table whose phase count the larger term
// divides; the C entry point keeps only the yes or no.
struct PrototypeTable {
    uint32_t phases;
    const int16_t *entries;
};

// Tried in this order: a term dividing 24 and another count takes the first.
constexpr PrototypeTable kTables[] = {{24, SRCTable1}, {441, SRCTable2}, {1280, SRCTable3}};

}  // namespace

uint32_t GetTableRelation(uint32_t rate_a, uint32_t rate_b, uint32_t *larger, uint32_t *smaller,
                          const int16_t **table, uint32_t *phase_factor) {
    const uint32_t hi = rate_a > rate_b ? rate_a : rate_b;
    const uint32_t lo = rate_a > rate_b ? rate_b : rate_a;
    const uint32_t g = std::gcd(hi, lo);
    const uint32_t l = g ? hi / g : 0;
    const uint32_t s = g ? lo / g : 0;
    *larger = l;
    *smaller = s;
    // Only two zero rates get here with l at 0, which the modulo below could not divide by.
    if (l == 0) return 0;
    for (const PrototypeTable &t : kTables) {
        // 48000 and 44100 reduce to 160 and 147; of the phase counts only 1280 is a multiple of
        // 160, giving factor 8.
        if (t.phases % l == 0) {
            *table = t.entries;
            *phase_factor = t.phases / l;
            return 1;
        }
    }
    return 0;
}

}  // namespace roduvivir

extern "C" uint32_t CheckTableRelation(uint32_t rate_a, uint32_t rate_b) {
    // Left partly unset when the result is 0, so none of these may be read afterwards.
    uint32_t l, s, factor;
    const int16_t *table;
    return roduvivir::GetTableRelation(rate_a, rate_b, &l, &s, &table, &factor);
}
