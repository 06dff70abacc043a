// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Compares a vector kernel variant with the scalar reference: two instances
// opened on the same set-up get the same random full-scale history and the
// same position (base, window, phase, fraction), then each kernel writes into
// its own output block at an unaligned offset. Outputs, advances, phase and
// fraction must agree to the bit, and so must the samples after the output.
// Free of any test framework, so that the variant tests and
// roduvivir32-checkkernels run the very same comparisons; the cases below
// are the pair classes both check.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "arb/derived_table.h"
#include "kernel/kernel_fn.h"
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

// The first difference of two results, as text ("" when they agree).
template <class Sample>
std::string first_difference(const std::vector<Sample> &a, const std::vector<Sample> &b) {
    const auto *pa = reinterpret_cast<const unsigned char *>(a.data());
    const auto *pb = reinterpret_cast<const unsigned char *>(b.data());
    for (size_t i = 0; i < a.size() * sizeof(Sample); ++i) {
        if (pa[i] != pb[i]) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "output byte %zu (sample %zu) is 0x%02x, the reference's 0x%02x", i,
                          i / sizeof(Sample), pb[i], pa[i]);
            return text;
        }
    }
    return "";
}

template <class T>
std::string field_difference(const char *what, T reference, T variant) {
    if (reference == variant) return "";
    return std::string(what) + " is " + std::to_string(variant) + ", the reference's " +
           std::to_string(reference);
}

// choose(rng, inst) picks a trial's start for the opened instance;
// prepare(inst) may change each freshly opened instance. Returns "" when the
// variant gives the reference's bits on every trial, else where and how it
// first differs.
template <class W, class Choose, class Prepare = void (*)(Zelvor_Instance *)>
std::string compare_on_pairs(
    std::initializer_list<Pair> pairs, uint32_t format, uint32_t seed, int trials,
    uint32_t arb_active, KernelFn<typename W::Sample> reference,
    KernelFn<typename W::Sample> variant, Choose choose,
    Prepare prepare = [](Zelvor_Instance *) {}) {
    using Sample = typename W::Sample;
    std::mt19937 rng(seed);
    for (const Pair &pair : pairs) {
        for (const Layout &layout : kLayouts) {
            const std::string where = "seed " + std::to_string(seed) + " " +
                                      std::to_string(pair.in) + "->" + std::to_string(pair.out) +
                                      " ch " + std::to_string(layout.in_ch) + "/" +
                                      std::to_string(layout.out_ch);
            Zelvor_Param param{pair.in, layout.in_ch, pair.out, layout.out_ch, format};
            uint32_t size = 0, scratch = 0;
            if (Zelvor_GetBufferSize(&size, &scratch, &param) != 0) return where + ": no size";
            std::vector<uint64_t> a(size / 8 + 1), b(size / 8 + 1);
            void *ha = nullptr, *hb = nullptr;
            if (Zelvor_Open(&ha, a.data(), &param) != 0 ||
                Zelvor_Open(&hb, b.data(), &param) != 0) {
                return where + ": does not open";
            }
            auto *ia = static_cast<Zelvor_Instance *>(ha);
            auto *ib = static_cast<Zelvor_Instance *>(hb);
            if (ia->arb_active != arb_active) return where + ": on the other path";
            prepare(ia);
            prepare(ib);
            const uint32_t spf = layout.in_ch == 2 && layout.out_ch == 2 ? 2 : 1;
            for (int trial = 0; trial < trials; ++trial) {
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
                const std::string at = where + " trial " + std::to_string(trial) + ": ";
                if (wa == 0) return at + "the reference wrote nothing";
                for (const std::string &d :
                     {field_difference("frames written", wa, wb),
                      field_difference("advance", fa, fb),
                      field_difference("phase", ia->phase, ib->phase),
                      field_difference("frac_pos", ia->frac_pos, ib->frac_pos),
                      first_difference(oa, ob)}) {
                    if (!d.empty()) return at + d;
                }
            }
        }
    }
    return "";
}

// The table kernels' cases: up and down, odd tap counts; coefficient rows
// kept padded in the spare area, kept unpadded with a masked or scalar tail
// (44100->44000, 8000->44100 and, at a length no block unrolls,
// 176400->88000 in 16-bit), kept in part with their tails built per call
// (11025->48000 and 22050->32000 in 16-bit) and too many for it, so gathered
// per frame (48000->11025 in 16-bit, 11025->32000 at both widths, and
// 96000->11025 in 16-bit, whose 149 taps take two runs of the gathering).
// The block loops meet every row length they treat apart (24, 40, 56 and
// others: 44100->16000 has 48, 44100->11025 72; NEON rounds 48000->24000's
// 36 up to an unrolled 40), rows interleaved per call for few phases
// (integer ratios) and the single frames that finish a window or a room.
template <class W>
std::string check_table_variant(KernelFn<typename W::Sample> reference,
                                KernelFn<typename W::Sample> variant, uint32_t format,
                                uint32_t seed) {
    return compare_on_pairs<W>(
        {{44100, 48000}, {48000, 44100},  {48000, 16000}, {16000, 48000}, {96000, 44100},
         {44100, 44000}, {8000, 44100},   {96000, 8000},  {44100, 32000}, {48000, 11025},
         {32000, 48000}, {88200, 8000},   {44100, 16000}, {44100, 11025}, {11025, 48000},
         {22050, 32000}, {176400, 88000}, {11025, 32000}, {96000, 11025}, {48000, 24000}},
        format, seed, 24, 0, reference, variant, [](std::mt19937 &rng, Zelvor_Instance *inst) {
            const uint32_t taps = inst->tap_count;
            const uint32_t base = taps + 1 + rng() % 8;
            const uint32_t window = 1 + static_cast<uint32_t>(rng() % (1024 - base - taps));
            // p = Q included.
            return Start{base, window, static_cast<int32_t>(rng() % (inst->phase_count + 1))};
        });
}

// The arbitrary-ratio kernels' pairs. Every form the vector kernels take:
// the column table (upsampling), the per-call stride table at scales whose
// groups unroll (above 23216) and at others (down to 4096), the gathering
// pair filter below that and for short calls. Cut-off scales 32767
// (48000 -> 47999), 30076, 28901, 17067, 15038 and 4097 (48000 -> 6001),
// 3413 below the stride table's.
inline const std::initializer_list<Pair> kEveryForm = {
    {44100, 47952}, {48000, 44056}, {8000, 48001},  {48000, 25000}, {50000, 44100}, {48000, 5000},
    {44100, 50000}, {96000, 44055}, {48000, 48010}, {48000, 47999}, {48000, 6001}};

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

// One arbitrary-ratio case: every form's pairs at a format and seed, the
// table where the set-up put it or moved, windows up to max_window frames
// (0: as far as the history allows).
struct ArbCase {
    uint32_t format, seed;
    bool moved_table;
    uint32_t max_window;
};

template <class W>
std::string check_arb_variant(KernelFn<typename W::Sample> reference,
                              KernelFn<typename W::Sample> variant, const ArbCase &c) {
    static const MovedTable moved;
    auto prepare = [&c](Zelvor_Instance *inst) {
        if (c.moved_table) moved.point(inst);
    };
    const uint32_t max_window = c.max_window;
    return compare_on_pairs<W>(
        kEveryForm, c.format, c.seed, 16, 1, reference, variant,
        [max_window](std::mt19937 &rng, Zelvor_Instance *inst) {
            const uint32_t need = inst->hist_need;
            const uint32_t base = need + rng() % 4;
            const uint32_t most = max_window > 0 ? max_window : 1024 - base - need;
            return Start{base, 1 + static_cast<uint32_t>(rng() % most), inst->phase};
        },
        prepare);
}

// Random full-scale input at each width's formats; a table moved away from
// the set-up's place, at every scale, so that the wing filter meets wings of
// every length (the special forms serve only tables in place); calls of a
// few dozen frames, around the length below
// which the downsampling kernels gather rather than lay out a table.
inline constexpr ArbCase kArbRandom16{0, 4353, false, 0};
inline constexpr ArbCase kArbRandom32[] = {{3, 8706, false, 0}, {2, 557184, false, 0}};
inline constexpr ArbCase kArbMoved16{0, 17412, true, 0};
inline constexpr ArbCase kArbMoved32{3, 34824, true, 0};
inline constexpr ArbCase kArbShort16{0, 24, false, 40};
inline constexpr ArbCase kArbShort32{3, 48, false, 40};

// The table kernels' formats and seeds at each width.
struct TableCase {
    uint32_t format, seed;
};
inline constexpr TableCase kTableRandom16{0, 20261222};
inline constexpr TableCase kTableRandom32[] = {{3, 977}, {1, 1280}};

}  // namespace variants
