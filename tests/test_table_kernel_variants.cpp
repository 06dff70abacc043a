// The vector table kernel must give the reference kernel's bits: outputs,
// phase, fractional position and advance, over random full-scale histories,
// phases (p = Q included), bases, windows, rooms and unaligned outputs, for
// cached and uncached coefficient rows, both widths and every layout.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "fast/table_kernel_variants.h"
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

// Up and down, odd tap counts; coefficient rows kept padded in the spare
// area, kept unpadded with a scalar tail (44100->44000 and 8000->44100 in
// 16-bit) and too many for it, so gathered per frame (48000->11025 in 16-bit).
const Pair kPairs[] = {{44100, 48000}, {48000, 44100}, {48000, 16000}, {16000, 48000},
                       {96000, 44100}, {44100, 44000}, {8000, 44100},  {96000, 8000},
                       {44100, 32000}, {48000, 11025}, {32000, 48000}, {88200, 8000}};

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
            ASSERT_EQ(ia->arb_active, 0u);
            const uint32_t spf = layout.in_ch == 2 && layout.out_ch == 2 ? 2 : 1;
            const uint32_t taps = ia->tap_count;
            for (int trial = 0; trial < 24; ++trial) {
                SCOPED_TRACE(::testing::Message() << "seed " << seed << " " << pair.in << "->"
                                                  << pair.out << " ch " << layout.in_ch << "/"
                                                  << layout.out_ch << " trial " << trial);
                auto *xa = static_cast<Sample *>(ia->history);
                auto *xb = static_cast<Sample *>(ib->history);
                std::uniform_int_distribution<int64_t> sample(
                    std::numeric_limits<Sample>::min(), std::numeric_limits<Sample>::max());
                for (uint32_t i = 0; i < 1024 * spf; ++i) xa[i] = xb[i] = static_cast<Sample>(sample(rng));
                const uint32_t base = taps + 1 + rng() % 8;
                const uint32_t max_window = 1024 - base - taps;
                const uint32_t window = 1 + rng() % max_window;
                const int32_t phase = static_cast<int32_t>(rng() % (ia->phase_count + 1));
                const uint32_t frac = rng() & ((1u << 25) - 1);
                for (Zelvor_Instance *inst : {ia, ib}) {
                    inst->hist_base = base;
                    inst->phase = phase;
                    inst->frac_pos = frac;
                }
                const uint32_t room = 1 + rng() % 1500;
                const uint32_t shift = rng() % 3;  // unaligned output positions
                std::vector<Sample> oa(shift + room * layout.out_ch + 1, 7);
                std::vector<Sample> ob(oa.size(), 7);
                uint32_t fa = window, fb = window;
                const uint32_t wa = roduvivir::table_kernel_reference<W>(
                    ia, oa.data() + shift, room, &fa, layout.in_ch, layout.out_ch);
                const uint32_t wb = roduvivir::table_kernel_for_level<W>(level)(
                    ib, ob.data() + shift, room, &fb, layout.in_ch, layout.out_ch);
                ASSERT_GT(wa, 0u);
                ASSERT_EQ(wa, wb);
                ASSERT_EQ(fa, fb);
                ASSERT_EQ(ia->phase, ib->phase);
                ASSERT_EQ(ia->frac_pos, ib->frac_pos);
                ASSERT_EQ(0, std::memcmp(oa.data(), ob.data(), oa.size() * sizeof(Sample)));
            }
        }
    }
}

// Every vector variant the running CPU supports, by level.
class TableKernelVariants : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        if (GetParam() > roduvivir::cpu_level()) GTEST_SKIP() << "this CPU lacks the variant";
    }
};

TEST_P(TableKernelVariants, Vector16MatchesReference) {
    compare_variants<Width16>(GetParam(), 0, 20261222);
}

TEST_P(TableKernelVariants, Vector32MatchesReference) {
    compare_variants<Width32>(GetParam(), 3, 977);
    compare_variants<Width32>(GetParam(), 1, 1280);
}

INSTANTIATE_TEST_SUITE_P(CpuLevel, TableKernelVariants, ::testing::Range(0u, roduvivir::kCpuLevels));

// Every phase of a small table pair in turn, each from a fresh state.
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
                      roduvivir::table_kernel_vector<Width16>(ib, ob, 4, &fb, 2, 2));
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
