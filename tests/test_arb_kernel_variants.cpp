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

#include "arb/arb_kernel_variants.h"
#include "kernel/sample_width.h"
#include "roduvivir32.h"
#include "variant_support.h"

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS

using roduvivir::Width16;
using roduvivir::Width32;

namespace {

template <class W>
void compare_variants(unsigned row, const variants::ArbCase &c) {
    const std::string difference = variants::check_arb_variant<W>(
        &roduvivir::arb_kernel_reference<W>, roduvivir::arb_kernel_variants<W>()[row].run, c);
    EXPECT_EQ(difference, "");
}

constexpr auto kRows = &roduvivir::arb_kernel_variants<Width16>;

class ArbKernelVariants : public variants::ByVariant<kRows> {};

TEST_P(ArbKernelVariants, Vector16MatchesReference) {
    compare_variants<Width16>(GetParam(), variants::kArbRandom16);
}

TEST_P(ArbKernelVariants, Vector32MatchesReference) {
    for (const variants::ArbCase &c : variants::kArbRandom32) compare_variants<Width32>(GetParam(), c);
}

TEST_P(ArbKernelVariants, RecordPointingElsewhereIsFilteredByItsPointers) {
    compare_variants<Width16>(GetParam(), variants::kArbMoved16);
    compare_variants<Width32>(GetParam(), variants::kArbMoved32);
}

TEST_P(ArbKernelVariants, ShortCallsMatchReference) {
    compare_variants<Width16>(GetParam(), variants::kArbShort16);
    compare_variants<Width32>(GetParam(), variants::kArbShort32);
}

INSTANTIATE_TEST_SUITE_P(Isa, ArbKernelVariants, variants::vector_rows<kRows>(),
                         variants::row_name<kRows>);

}  // namespace

#else
TEST(ArbKernelVariants, ScalarOnlyBuild) { GTEST_SKIP() << "no vector kernels in this build"; }
#endif
