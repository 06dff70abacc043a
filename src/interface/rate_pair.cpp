#include "interface/rate_pair.h"

#include "roduvivir32.h"

namespace roduvivir {
namespace {

// Stein's binary method; with a zero operand the result is the other one.
uint32_t binary_gcd(uint32_t a, uint32_t b) {
    if (a == 0 || b == 0) return a | b;
    unsigned shift = 0;
    while (((a | b) & 1u) == 0) {
        a >>= 1;
        b >>= 1;
        ++shift;
    }
    while ((a & 1u) == 0) a >>= 1;
    while (b != 0) {
        while ((b & 1u) == 0) b >>= 1;
        if (a > b) {
            uint32_t t = a;
            a = b;
            b = t;
        }
        b -= a;
    }
    return a << shift;
}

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
    const uint32_t g = binary_gcd(hi, lo);
    const uint32_t l = g ? hi / g : 0;
    const uint32_t s = g ? lo / g : 0;
    *larger = l;
    *smaller = s;
    if (l == 0) return 0;
    for (const PrototypeTable &t : kTables) {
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
    uint32_t l, s, factor;
    const int16_t *table;
    return roduvivir::GetTableRelation(rate_a, rate_b, &l, &s, &table, &factor);
}
