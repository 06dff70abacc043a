// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The vector arbitrary-ratio kernel must give the reference kernel's bits:
// outputs, fraction and advance, over random full-scale histories, fractions,
// bases, windows, rooms and unaligned outputs, up and down, both widths and
// every layout. The pairs reach every form the vector kernels take: the
// column table (upsampling), the per-call stride table at scales whose
// groups unroll (above 23216) and at others (down to 4096), the gathering
// pair filter below that and for short calls.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "arb/derived_table.h"

#include "arb/arb_kernel_variants.h"
#include "kernel/sample_width.h"
#include "roduvivir32.h"
#include "variant_support.h"

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS

using roduvivir::Width16;
using roduvivir::Width32;

namespace {

// One upsampling pair and one downsampling pair.
const std::initializer_list<variants::Pair> kOneEachWay = {{44100, 47952}, {48000, 44056}};

// Cut-off scales 32767 (48000 -> 47999), 30076, 28901, 17067, 15038 and
// 4097 (48000 -> 6001), 3413 below the stride table's.
const std::initializer_list<variants::Pair> kEveryForm = {
    {44100, 47952}, {48000, 44056}, {8000, 48001}, {48000, 25000}, {50000, 44100},
    {48000, 5000},  {44100, 50000}, {96000, 44055}, {48000, 48010}, {48000, 47999},
    {48000, 6001}};

// Windows up to max_window frames (0: as far as the history allows).
template <class W, class Prepare = void (*)(Zelvor_Instance *)>
void compare_variants(unsigned row, uint32_t format, uint32_t seed,
                      std::initializer_list<variants::Pair> pairs = kEveryForm,
                      Prepare prepare = [](Zelvor_Instance *) {}, uint32_t max_window = 0) {
    variants::compare_on_pairs<W>(
        pairs, format, seed, 16, 1, &roduvivir::arb_kernel_reference<W>,
        roduvivir::arb_kernel_variants<W>()[row].run,
        [max_window](std::mt19937 &rng, Zelvor_Instance *inst) {
            const uint32_t need = inst->hist_need;
            const uint32_t base = need + rng() % 4;
            const uint32_t most = max_window > 0 ? max_window : 1024 - base - need;
            return variants::Start{base, 1 + static_cast<uint32_t>(rng() % most), inst->phase};
        },
        prepare);
}

// A derived table of its own, away from where the set-up put it, holding a
// filter at 3/4 of the height (differences taken as the set-up takes them): a
// variant that read anything but the record's pointers would give other bits.
struct MovedTable {
    std::vector<int16_t> table = std::vector<int16_t>(2 * roduvivir::kHalfFilterPoints);
    MovedTable() {
        using roduvivir::kDeltaOffset, roduvivir::kHalfFilterPoints;
        roduvivir::build_derived_table(table.data());
        int16_t *h = table.data();
        for (uint32_t i = 0; i < kHalfFilterPoints; ++i) h[i] = static_cast<int16_t>(h[i] * 3 / 4);
        for (uint32_t i = 0; i + 1 < kHalfFilterPoints; ++i) {
            h[kDeltaOffset + i] = static_cast<int16_t>(h[i + 1] - h[i]);
        }
        h[kDeltaOffset + kHalfFilterPoints - 1] = h[kHalfFilterPoints - 1];
    }
    void point(Zelvor_Instance *inst) const {
        inst->coef = table.data();
        inst->coef_delta = table.data() + roduvivir::kDeltaOffset;
    }
};

constexpr auto kRows = &roduvivir::arb_kernel_variants<Width16>;

class ArbKernelVariants : public variants::ByVariant<kRows> {};

TEST_P(ArbKernelVariants, Vector16MatchesReference) { compare_variants<Width16>(GetParam(), 0, 4353); }

TEST_P(ArbKernelVariants, Vector32MatchesReference) {
    compare_variants<Width32>(GetParam(), 3, 8706);
    compare_variants<Width32>(GetParam(), 2, 557184);
}

TEST_P(ArbKernelVariants, RecordPointingElsewhereIsFilteredByItsPointers) {
    static const MovedTable moved;
    auto prepare = [](Zelvor_Instance *inst) { moved.point(inst); };
    compare_variants<Width16>(GetParam(), 0, 17412, kOneEachWay, prepare);
    compare_variants<Width32>(GetParam(), 3, 34824, kOneEachWay, prepare);
}

// Calls of a few dozen frames, around the length below which the
// downsampling kernels gather rather than lay out a table.
TEST_P(ArbKernelVariants, ShortCallsMatchReference) {
    auto unchanged = [](Zelvor_Instance *) {};
    compare_variants<Width16>(GetParam(), 0, 24, kEveryForm, unchanged, 40);
    compare_variants<Width32>(GetParam(), 3, 48, kEveryForm, unchanged, 40);
}

INSTANTIATE_TEST_SUITE_P(Isa, ArbKernelVariants, variants::vector_rows<kRows>(),
                         variants::row_name<kRows>);

}  // namespace

#else
TEST(ArbKernelVariants, ScalarOnlyBuild) { GTEST_SKIP() << "no vector kernels in this build"; }
#endif
