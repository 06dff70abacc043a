// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Every vector table kernel must give the reference kernel's bits: outputs,
// phase, fractional position and advance, over random full-scale histories,
// phases (p = Q included), bases, windows, rooms and unaligned outputs, for
// cached and uncached coefficient rows, both widths and every layout (the
// pairs: variant_check.h).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fast/table_kernel_variants.h"
#include "kernel/sample_width.h"
#include "roduvivir32.h"
#include "variant_support.h"

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS

using roduvivir::Width16;
using roduvivir::Width32;

namespace {

using variants::Pair;

template <class W>
void compare_variants(unsigned row, variants::TableCase c) {
    const std::string difference = variants::check_table_variant<W>(
        &roduvivir::table_kernel_reference<W>, roduvivir::table_kernel_variants<W>()[row].run,
        c.format, c.seed);
    EXPECT_EQ(difference, "");
}

constexpr auto kRows = &roduvivir::table_kernel_variants<Width16>;

class TableKernelVariants : public variants::ByVariant<kRows> {};

TEST_P(TableKernelVariants, Vector16MatchesReference) {
    compare_variants<Width16>(GetParam(), variants::kTableRandom16);
}

TEST_P(TableKernelVariants, Vector32MatchesReference) {
    for (const variants::TableCase &c : variants::kTableRandom32) {
        compare_variants<Width32>(GetParam(), c);
    }
}

INSTANTIATE_TEST_SUITE_P(Isa, TableKernelVariants, variants::vector_rows<kRows>(),
                         variants::row_name<kRows>);

// Every phase of a small table pair in turn, each from a fresh state, in
// the baseline vector variant (row 1).
TEST(TableKernelPhases, EveryPhaseOfSmallPairs) {
    for (const Pair pair : {Pair{16000, 48000}, Pair{8000, 44100}, Pair{48000, 44100}}) {
        Zelvor_Param param{pair.in, 2, pair.out, 2, 0};
        uint32_t size = 0, scratch = 0;
        Zelvor_GetBufferSize(&size, &scratch, &param);
        std::vector<uint64_t> a(size / 8 + 1), b(size / 8 + 1);
        void *ha = nullptr, *hb = nullptr;
        ASSERT_EQ(Zelvor_Open(&ha, a.data(), &param), 0);
        ASSERT_EQ(Zelvor_Open(&hb, b.data(), &param), 0);
        auto *ia = static_cast<Zelvor_Instance *>(ha);
        auto *ib = static_cast<Zelvor_Instance *>(hb);
        std::mt19937 rng(pair.in);
        auto *xa = static_cast<int16_t *>(ia->history);
        auto *xb = static_cast<int16_t *>(ib->history);
        for (uint32_t i = 0; i < 2048; ++i) xa[i] = xb[i] = static_cast<int16_t>(rng());
        for (uint32_t p = 0; p <= ia->phase_count; ++p) {
            SCOPED_TRACE(::testing::Message() << pair.in << "->" << pair.out << " phase " << p);
            ia->phase = ib->phase = static_cast<int32_t>(p);
            ia->hist_base = ib->hist_base = ia->hist_need;
            int16_t oa[8] = {}, ob[8] = {};
            uint32_t fa = 3, fb = 3;
            ASSERT_EQ(roduvivir::table_kernel_reference<Width16>(ia, oa, 4, &fa, 2, 2),
                      roduvivir::table_kernel_variants<Width16>()[1].run(ib, ob, 4, &fb, 2, 2));
            ASSERT_EQ(fa, fb);
            ASSERT_EQ(ia->phase, ib->phase);
            ASSERT_EQ(0, std::memcmp(oa, ob, sizeof oa));
        }
    }
}

}  // namespace

#else
TEST(TableKernelVariants, ScalarOnlyBuild) { GTEST_SKIP() << "no vector table kernel in this build"; }
#endif
