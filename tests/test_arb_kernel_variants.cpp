// The vector arbitrary-ratio kernel must give the reference kernel's bits:
// outputs, fraction and advance, over random full-scale histories, fractions,
// bases, windows, rooms and unaligned outputs, up and down, both widths and
// every layout.
#include <gtest/gtest.h>

#include <random>

#include "arb/arb_kernel_variants.h"
#include "interface/sample_width.h"
#include "roduvivir32.h"
#include "variant_support.h"

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS

using roduvivir::Width16;
using roduvivir::Width32;

namespace {

template <class W>
void compare_variants(unsigned level, uint32_t format, uint32_t seed) {
    variants::compare_on_pairs<W>(
        {{44100, 47952}, {48000, 44056}, {8000, 48001}, {48000, 25000}, {50000, 44100},
         {48000, 5000}, {44100, 50000}, {96000, 44055}},
        format, seed, 16, 1, &roduvivir::arb_kernel_reference<W>,
        roduvivir::arb_kernel_for_level<W>(level), [](std::mt19937 &rng, Zelvor_Instance *inst) {
            const uint32_t need = inst->hist_need;
            const uint32_t base = need + rng() % 4;
            return variants::Start{base, 1 + static_cast<uint32_t>(rng() % (1024 - base - need)),
                                   inst->phase};
        });
}

class ArbKernelVariants : public variants::ByCpuLevel {};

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
