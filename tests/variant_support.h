// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Compares a vector kernel variant with the scalar reference: two instances
// opened on the same set-up get the same random full-scale history and the
// same position (base, window, phase, fraction), then each kernel writes into
// its own output block at an unaligned offset. Outputs, advances, phase and
// fraction must agree to the bit, and so must the samples after the output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kernel/kernel_fn.h"
#include "kernel/variant_rows.h"
#include "kernel/vector_support.h"
#include "roduvivir32.h"

namespace variants {

struct Pair {
    uint32_t in, out;
};

struct Layout {
    uint32_t in_ch, out_ch;
};
inline constexpr Layout kLayouts[] = {{1, 1}, {1, 2}, {2, 2}};

// Where a trial starts the kernel.
struct Start {
    uint32_t base, window;
    int32_t phase;
};

using roduvivir::KernelFn;

// choose(rng, inst) picks a trial's start for the opened instance;
// prepare(inst) may change each freshly opened instance.
template <class W, class Choose, class Prepare = void (*)(Zelvor_Instance *)>
void compare_on_pairs(std::initializer_list<Pair> pairs, uint32_t format, uint32_t seed, int trials,
                      uint32_t arb_active, KernelFn<typename W::Sample> reference,
                      KernelFn<typename W::Sample> variant, Choose choose,
                      Prepare prepare = [](Zelvor_Instance *) {}) {
    using Sample = typename W::Sample;
    std::mt19937 rng(seed);
    for (const Pair &pair : pairs) {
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
            ASSERT_EQ(ia->arb_active, arb_active);
            prepare(ia);
            prepare(ib);
            const uint32_t spf = layout.in_ch == 2 && layout.out_ch == 2 ? 2 : 1;
            for (int trial = 0; trial < trials; ++trial) {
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
                const Start start = choose(rng, ia);
                // Every fourth trial starts at fraction 0, every fourth below 1/256
                // of a frame: edges of the arbitrary path's column rows.
                uint32_t frac = rng() & ((1u << 25) - 1);
                if (trial % 4 == 0) frac = 0;
                if (trial % 4 == 1) frac &= (1u << 17) - 1;
                for (Zelvor_Instance *inst : {ia, ib}) {
                    inst->hist_base = start.base;
                    inst->phase = start.phase;
                    inst->frac_pos = frac;
                }
                const uint32_t room = 1 + rng() % 1500;
                const uint32_t shift = rng() % 3;  // unaligned output positions
                std::vector<Sample> oa(shift + room * layout.out_ch + 1, 7);
                std::vector<Sample> ob(oa.size(), 7);
                uint32_t fa = start.window, fb = start.window;
                const uint32_t wa =
                    reference(ia, oa.data() + shift, room, &fa, layout.in_ch, layout.out_ch);
                const uint32_t wb =
                    variant(ib, ob.data() + shift, room, &fb, layout.in_ch, layout.out_ch);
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

// Every vector variant of a path's rows (all but the reference, row 0), by
// row; those the running CPU lacks are skipped. Rows() gives the rows.
template <auto Rows>
class ByVariant : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        if (!Rows()[GetParam()].isa.present()) GTEST_SKIP() << "this CPU lacks the variant";
    }
};

// The parameters of a ByVariant suite, named by instruction set.
template <auto Rows>
auto vector_rows() {
    return ::testing::Range(1u, static_cast<unsigned>(Rows().size()));
}
template <auto Rows>
std::string row_name(const ::testing::TestParamInfo<unsigned> &info) {
    return Rows()[info.param].isa.name;
}

}  // namespace variants
