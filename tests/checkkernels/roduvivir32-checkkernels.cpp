// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// roduvivir32-checkkernels: every variant of the table and arbitrary-ratio
// kernels this build has and this CPU runs, listed, checked against the
// scalar reference on the variant tests' cases (variant_check.h), or timed
// against it in one run.
//
//   roduvivir32-checkkernels --list | --test | --bench [--function NAME] [--isa NAME]
//
// --list prints one line per function and variant with its instruction set;
// --test exits 1 on the first difference of each variant, naming function,
// variant, pair and first differing byte; --bench prints ns per output
// frame and the speed-up over the reference, the variants of one case timed
// in turn, round after round.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "arb/arb_kernel_variants.h"
#include "fast/table_kernel_variants.h"
#include "kernel/sample_width.h"
#include "kernel/variant_rows.h"
#include "roduvivir32.h"
#include "variant_check.h"

namespace {

using roduvivir::KernelVariant;
using roduvivir::Width16;
using roduvivir::Width32;

// A rate pair to time, with its channels.
struct BenchCase {
    uint32_t in, out, in_ch, out_ch;
};

// One function: its rows, its check over every case, and the cases it is
// timed on. Sample-width specific parts are bound in at construction.
struct Function {
    const char *name;
    uint32_t format;
    size_t rows;
    std::function<const char *(size_t)> isa;
    std::function<bool(size_t)> present;
    // "" when row agrees with the reference on every case.
    std::function<std::string(size_t)> check;
    // ns per output frame of row on a case, one timed batch.
    std::function<double(size_t, const BenchCase &)> time;
    std::vector<BenchCase> bench;
};

// Opens an instance and times `calls` kernel calls over the widest window
// its history gives, each from the same start, on noise.
template <class Sample>
double time_kernel(roduvivir::KernelFn<Sample> kernel, uint32_t format, const BenchCase &c) {
    Zelvor_Param param{c.in, c.in_ch, c.out, c.out_ch, format};
    uint32_t size = 0, scratch = 0;
    if (Zelvor_GetBufferSize(&size, &scratch, &param) != 0) return 0;
    std::vector<uint64_t> memory(size / 8 + 1);
    void *handle = nullptr;
    if (Zelvor_Open(&handle, memory.data(), &param) != 0) return 0;
    auto *inst = static_cast<Zelvor_Instance *>(handle);
    const uint32_t spf = c.in_ch == 2 && c.out_ch == 2 ? 2 : 1;
    std::mt19937 rng(c.in ^ c.out);
    auto *x = static_cast<Sample *>(inst->history);
    for (uint32_t i = 0; i < 1024 * spf; ++i)
        x[i] = static_cast<Sample>(rng() >> (sizeof(Sample) == 2 ? 16 : 0));
    const uint32_t need = inst->hist_need;
    const uint32_t window = 1024 - 2 * need - 2;
    std::vector<Sample> out(2 * 8192);
    const int32_t phase = inst->phase;
    constexpr int kCalls = 64;
    uint64_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
        inst->hist_base = need;
        inst->phase = phase;
        inst->frac_pos = 0;
        uint32_t frames = window;
        written += kernel(inst, out.data(), 8192, &frames, c.in_ch, c.out_ch);
    }
    const auto ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start);
    return written > 0 ? ns.count() / static_cast<double>(written) : 0;
}

// A function from its rows, its cases, how one case is checked and the
// pairs it is timed on.
template <class W, class Case, class Check>
Function make_function(const char *name, uint32_t format,
                       roduvivir::KernelVariants<typename W::Sample> rows, std::vector<Case> cases,
                       Check check_case, std::vector<BenchCase> bench) {
    return {name,
            format,
            rows.size(),
            [rows](size_t r) { return rows[r].isa.name; },
            [rows](size_t r) { return rows[r].isa.present(); },
            [rows, cases, check_case](size_t r) {
                for (const Case &c : cases) {
                    const std::string d = check_case(rows[0].run, rows[r].run, c);
                    if (!d.empty()) return d;
                }
                return std::string();
            },
            [rows, format](size_t r, const BenchCase &c) {
                return time_kernel(rows[r].run, format, c);
            },
            std::move(bench)};
}

template <class W>
Function table_function(const char *name, uint32_t format, std::vector<variants::TableCase> cases) {
    return make_function<W>(
        name, format, roduvivir::table_kernel_variants<W>(), std::move(cases),
        [](auto reference, auto variant, const variants::TableCase &c) {
            return variants::check_table_variant<W>(reference, variant, c.format, c.seed);
        },
        {{44100, 48000, 2, 2}, {48000, 44100, 2, 2}, {48000, 16000, 2, 2}, {44100, 48000, 1, 1}});
}

template <class W>
Function arb_function(const char *name, uint32_t format, std::vector<variants::ArbCase> cases) {
    return make_function<W>(
        name, format, roduvivir::arb_kernel_variants<W>(), std::move(cases),
        [](auto reference, auto variant, const variants::ArbCase &c) {
            return variants::check_arb_variant<W>(reference, variant, c);
        },
        {{44100, 47952, 2, 2}, {48000, 44056, 2, 2}, {48000, 25000, 2, 2}, {44100, 47952, 1, 1}});
}

std::vector<Function> every_function() {
    using namespace variants;
    return {
        table_function<Width16>("ZELVOR32_fastZelvor", 0, {kTableRandom16}),
        table_function<Width32>("fastZelvor_32BIT", 3,
                                {std::begin(kTableRandom32), std::end(kTableRandom32)}),
        arb_function<Width16>("ZELVOR32_arbZelvor", 0, {kArbRandom16, kArbMoved16, kArbShort16}),
        arb_function<Width32>("ZELVOR32_arbZelvor_32bit", 3,
                              {kArbRandom32[0], kArbRandom32[1], kArbMoved32, kArbShort32})};
}

int usage() {
    std::fprintf(stderr,
                 "usage: roduvivir32-checkkernels --list | --test | --bench [--function NAME] "
                 "[--isa NAME]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string mode, only_function, only_isa;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--list" || arg == "--test" || arg == "--bench") {
            if (!mode.empty()) return usage();
            mode = arg;
        } else if ((arg == "--function" || arg == "--isa") && i + 1 < argc) {
            (arg == "--function" ? only_function : only_isa) = argv[++i];
        } else {
            return usage();
        }
    }
    if (mode.empty()) return usage();

    const std::vector<Function> functions = every_function();
    // The rows a run covers: those the CPU has, narrowed by the options.
    auto selected = [&](const Function &f, size_t r) {
        return f.present(r) && (only_function.empty() || only_function == f.name) &&
               (only_isa.empty() || only_isa == f.isa(r));
    };
    bool any = false;
    for (const Function &f : functions) {
        for (size_t r = 0; r < f.rows; ++r) any = any || selected(f, r);
    }
    if (!any) {
        std::fprintf(stderr, "roduvivir32-checkkernels: no variant matches the options here\n");
        return 2;
    }

    if (mode == "--list") {
        for (const Function &f : functions) {
            for (size_t r = 0; r < f.rows; ++r) {
                if (selected(f, r)) std::printf("%-26s %s\n", f.name, f.isa(r));
            }
        }
        return 0;
    }

    if (mode == "--test") {
        int failures = 0, checked = 0;
        for (const Function &f : functions) {
            for (size_t r = 1; r < f.rows; ++r) {
                if (!selected(f, r)) continue;
                const std::string d = f.check(r);
                ++checked;
                if (d.empty()) {
                    std::printf("ok   %-26s %s\n", f.name, f.isa(r));
                } else {
                    ++failures;
                    std::printf("FAIL %-26s %s: %s\n", f.name, f.isa(r), d.c_str());
                }
            }
        }
        std::printf("%d of %d variants give the reference's bits\n", checked - failures, checked);
        return failures == 0 ? 0 : 1;
    }

    // --bench: each case's rows timed in turn, round after round, so that
    // a change in the machine's speed meets every row alike; the fastest
    // round of each row counts.
    constexpr int kRounds = 15;
    std::printf("%-26s %-14s %-7s %-8s %12s %9s\n", "function", "pair", "ch", "variant", "ns/frame",
                "speed-up");
    for (const Function &f : functions) {
        if (!only_function.empty() && only_function != f.name) continue;
        for (const BenchCase &c : f.bench) {
            // The reference always, as the base of the speed-up.
            std::vector<size_t> rows{0};
            for (size_t r = 1; r < f.rows; ++r) {
                if (selected(f, r)) rows.push_back(r);
            }
            if (rows.size() == 1 && !selected(f, 0)) continue;
            std::vector<double> best(rows.size(), 1e300);
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < rows.size(); ++i)
                    best[i] = std::min(best[i], f.time(rows[i], c));
            }
            const std::string pair = std::to_string(c.in) + "->" + std::to_string(c.out);
            const std::string ch = std::to_string(c.in_ch) + "/" + std::to_string(c.out_ch);
            for (size_t i = 0; i < rows.size(); ++i) {
                std::printf("%-26s %-14s %-7s %-8s %12.2f %8.2fx\n", f.name, pair.c_str(),
                            ch.c_str(), f.isa(rows[i]), best[i],
                            best[i] > 0 ? best[0] / best[i] : 0.0);
            }
        }
    }
    return 0;
}
