// The vector arbitrary-ratio kernel must give the reference kernel's bits:
// outputs, fraction and advance, over random full-scale histories, fractions,
// bases, windows, rooms and unaligned outputs, up and down, both widths and
// every layout.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "arb/arb_kernel_variants.h"
#include "interface/cpu_level.h"
#include "interface/sample_width.h"
#include "roduvivir32.h"

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS

using roduvivir::Width16;
using roduvivir::Width32;

namespace {

struct Pair {
    uint32_t in, out;
};
const Pair kPairs[] = {{44100, 47952}, {48000, 44056}, {8000, 48001}, {48000, 25000},
                       {50000, 44100}, {48000, 5000},  {44100, 50000}, {96000, 44055}};

struct Layout {
    uint32_t in_ch, out_ch;
};
const Layout kLayouts[] = {{1, 1}, {1, 2}, {2, 2}};

template <class W>
void compare_variants(unsigned level, uint32_t format, uint32_t seed) {
    using Sample = typename W::Sample;
    std::mt19937 rng(seed);
    for (const Pair &pair : kPairs) {
        for (const Layout &layout : kLayouts) {
            Zelvor_Param param{pair.in, layout.in_ch, pair.out, layout.out_ch, format};
            uint32_t size = 0, scratch = 0;
            ASSERT_EQ(Zelvor_GetBufferSize(&size, &scratch, &param), 0);
            std::vector<uint64_t> a(size / 8 + 1), b(size / 8 + 1);
            void *ha = nullptr, *hb = nullptr;
            ASSERT_EQ(Zelvor_Open(&ha, a.data(), &param), 0);
            ASSERT_EQ(Zelvor_Open(&hb, b.data(), &param), 0);
            auto *ia = static_cast<Zelvor_Instance *>(ha);
            auto *ib = static_cast<Zelvor_Instance *>(hb);
            ASSERT_EQ(ia->arb_active, 1u);
            const uint32_t spf = layout.in_ch == 2 && layout.out_ch == 2 ? 2 : 1;
            const uint32_t need = ia->hist_need;
            for (int trial = 0; trial < 16; ++trial) {
                SCOPED_TRACE(::testing::Message() << "seed " << seed << " " << pair.in << "->"
                                                  << pair.out << " ch " << layout.in_ch << "/"
                                                  << layout.out_ch << " trial " << trial);
                auto *xa = static_cast<Sample *>(ia->history);
                auto *xb = static_cast<Sample *>(ib->history);
                std::uniform_int_distribution<int64_t> sample(std::numeric_limits<Sample>::min(),
                                                              std::numeric_limits<Sample>::max());
                for (uint32_t i = 0; i < 1024 * spf; ++i) {
                    xa[i] = xb[i] = static_cast<Sample>(sample(rng));
                }
                const uint32_t base = need + rng() % 4;
                const uint32_t window = 1 + rng() % (1024 - base - need);
                const uint32_t frac = rng() & ((1u << 25) - 1);
                ia->hist_base = ib->hist_base = base;
                ia->frac_pos = ib->frac_pos = frac;
                const uint32_t room = 1 + rng() % 1500;
                const uint32_t shift = rng() % 3;
                std::vector<Sample> oa(shift + room * layout.out_ch + 1, 7);
                std::vector<Sample> ob(oa.size(), 7);
                uint32_t fa = window, fb = window;
                const uint32_t wa = roduvivir::arb_kernel_reference<W>(
                    ia, oa.data() + shift, room, &fa, layout.in_ch, layout.out_ch);
                const uint32_t wb = roduvivir::arb_kernel_for_level<W>(level)(
                    ib, ob.data() + shift, room, &fb, layout.in_ch, layout.out_ch);
                ASSERT_GT(wa, 0u);
                ASSERT_EQ(wa, wb);
                ASSERT_EQ(fa, fb);
                ASSERT_EQ(ia->frac_pos, ib->frac_pos);
                ASSERT_EQ(0, std::memcmp(oa.data(), ob.data(), oa.size() * sizeof(Sample)));
            }
        }
    }
}

// Every vector variant the running CPU supports, by level.
class ArbKernelVariants : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        if (GetParam() > roduvivir::cpu_level()) GTEST_SKIP() << "this CPU lacks the variant";
    }
};

TEST_P(ArbKernelVariants, Vector16MatchesReference) { compare_variants<Width16>(GetParam(), 0, 4353); }

TEST_P(ArbKernelVariants, Vector32MatchesReference) {
    compare_variants<Width32>(GetParam(), 3, 8706);
    compare_variants<Width32>(GetParam(), 2, 557184);
}

INSTANTIATE_TEST_SUITE_P(CpuLevel, ArbKernelVariants, ::testing::Range(0u, roduvivir::kCpuLevels));

}  // namespace

#else
TEST(ArbKernelVariants, ScalarOnlyBuild) { GTEST_SKIP() << "no vector kernels in this build"; }
#endif
