// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Stack per call. A real-time thread on a small device may have little stack,
// so every path stays within kStackBound: the table and arbitrary-ratio
// kernels (their scalar references and every vector variant the running CPU
// has), the interpolator and the bypass copy, Zelvor_Process in every format
// and layout, the multichannel wrapper, and the set-up calls. Each runs on a
// thread whose stack below the runner is kStackBound plus a small margin,
// with an inaccessible page under it, so a run that went deeper would fault.
// The stack there is painted before each run and the deepest byte the run
// overwrote is read back: the test prints every path's depth (the figures
// in docs/reliability.md) and checks each against the bound.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "arb/arb_kernel_variants.h"
#include "fast/table_kernel_variants.h"
#include "kernel/sample_width.h"
#include "kernel/variant_rows.h"
#include "roduvivir32.h"

// Sanitizers and unoptimised builds lay out frames of their own; the bound is
// the optimised library's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__OPTIMIZE__)
#define RODUVIVIR_STACK_AS_SHIPPED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(undefined_behavior_sanitizer)
#define RODUVIVIR_STACK_AS_SHIPPED 0
#endif
#endif
#ifndef RODUVIVIR_STACK_AS_SHIPPED
#define RODUVIVIR_STACK_AS_SHIPPED 1
#endif
// Under valgrind the painting below the stack pointer is an error of its own.
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define RODUVIVIR_UNDER_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#define RODUVIVIR_UNDER_VALGRIND() false
#endif

namespace {

constexpr std::size_t kStackBound = 16384;
// The runner's own frames between its anchor and a run's first frame.
constexpr std::size_t kMargin = 512;
constexpr unsigned char kPaint = 0x5B;

struct PathRun {
    std::string family, width, history, isa, pair;
    std::function<void()> call;
    std::size_t depth = 0;
};

// Runs every job on a thread of its own stack: the pages below
// bound + kMargin under the runner's frame are made inaccessible.
class SmallStack {
public:
    SmallStack(std::vector<PathRun *> runs, std::size_t bound) : runs_(std::move(runs)), bound_(bound) {}

    bool run_all() {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        // Room for the thread's own start-up and thread-local storage above the
        // runner, and at least what the C library takes for a thread stack.
        std::size_t size = std::max<std::size_t>(PTHREAD_STACK_MIN, 4 * (bound_ + kMargin));
        size = (size + 64 * 1024 + page - 1) / page * page;
        void *region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region == MAP_FAILED) return false;
        region_ = static_cast<unsigned char *>(region);
        page_ = page;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        bool ok = pthread_attr_setstack(&attr, region, size) == 0;
        pthread_t thread;
        ok = ok && pthread_create(&thread, &attr, &SmallStack::main, this) == 0;
        if (ok) pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
        munmap(region, size);
        return ok && guarded_;
    }

private:
    static void *main(void *self) {
        static_cast<SmallStack *>(self)->runner();
        return nullptr;
    }

    [[gnu::noinline]] void runner() {
        volatile unsigned char anchor = 0;
        // Offsets into the region, which holds this thread's whole stack.
        const uintptr_t base = reinterpret_cast<uintptr_t>(region_);
        const std::size_t top = reinterpret_cast<uintptr_t>(&anchor) - base;
        const std::size_t floor = (top - bound_ - kMargin) / page_ * page_;
        guarded_ = mprotect(region_, floor, PROT_NONE) == 0;
        if (!guarded_) return;
        for (PathRun *r : runs_) {
            const std::size_t painted_end = paint(floor);
            r->call();
            std::size_t p = floor;
            while (p < painted_end && region_[p] == kPaint) ++p;
            r->depth = top - p;
        }
        (void)anchor;
    }

    // Paints from floor up to a little below its own frame, whose address it
    // takes (memset's frame lies between the two); returns where it stopped.
    [[gnu::noinline]] std::size_t paint(std::size_t floor) {
        volatile unsigned char here = 0;
        const std::size_t end = reinterpret_cast<uintptr_t>(&here) - reinterpret_cast<uintptr_t>(region_) - 128;
        std::memset(region_ + floor, kPaint, end - floor);
        (void)here;
        return end;
    }

    std::vector<PathRun *> runs_;
    std::size_t bound_;
    unsigned char *region_ = nullptr;
    std::size_t page_ = 4096;
    bool guarded_ = false;
};

struct Pair {
    uint32_t in, out;
};
struct Channels {
    uint32_t in, out;
};
constexpr Channels kLayouts[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};

std::string pair_name(Pair p) { return std::to_string(p.in) + "->" + std::to_string(p.out); }
std::string history_name(Channels c) { return c.in == 2 && c.out == 2 ? "stereo" : "mono"; }

// An instance in a buffer of its own, opened before the runs start.
struct Opened {
    std::vector<uint64_t> memory;
    Zelvor_Instance *inst = nullptr;
    Opened(Pair p, Channels c, uint32_t format) {
        Zelvor_Param param{p.in, c.in, p.out, c.out, format};
        uint32_t size = 0, scratch = 0;
        Zelvor_GetBufferSize(&size, &scratch, &param);
        memory.resize(size / 8 + 1);
        void *handle = nullptr;
        if (Zelvor_Open(&handle, memory.data(), &param) == 0) inst = static_cast<Zelvor_Instance *>(handle);
    }
};

// An instruction set as the report names it: "scalar", or in capitals.
std::string isa_name(const roduvivir::InstructionSet &isa) {
    std::string name = isa.name;
    if (name != "scalar") {
        for (char &c : name) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name;
}

// The instruction set the exported kernels run here: the last row the CPU has.
std::string best_name() {
    const auto rows = roduvivir::table_kernel_variants<roduvivir::Width16>();
    for (size_t i = rows.size(); i-- > 1;) {
        if (rows[i].isa.present()) return isa_name(rows[i].isa);
    }
    return "scalar";
}

template <class Sample>
using Kernel = uint32_t (*)(Zelvor_Instance *, Sample *, uint32_t, uint32_t *, uint32_t, uint32_t);

// One kernel call over the widest window the history gives, on noise.
template <class Sample>
void add_kernel_runs(std::vector<PathRun> &runs, std::vector<std::shared_ptr<void>> &keep,
                     const std::string &family, const std::string &isa, Kernel<Sample> kernel,
                     std::initializer_list<Pair> pairs, void (*prepare)(Zelvor_Instance *) = nullptr) {
    const uint32_t format = sizeof(Sample) == 2 ? 0 : 3;
    std::mt19937 rng(20);
    for (Pair p : pairs) {
        for (Channels c : kLayouts) {
            auto opened = std::make_shared<Opened>(p, c, format);
            auto out = std::make_shared<std::vector<Sample>>(2 * 2048 + 8);
            if (opened->inst == nullptr) continue;
            Zelvor_Instance *inst = opened->inst;
            if (prepare != nullptr) prepare(inst);
            auto *x = static_cast<Sample *>(inst->history);
            for (uint32_t i = 0; i < 2048; ++i) x[i] = static_cast<Sample>(rng() >> 8);
            keep.push_back(opened);
            keep.push_back(out);
            const uint32_t need = inst->arb_active ? inst->hist_need : inst->tap_count + 1;
            runs.push_back({family, sizeof(Sample) == 2 ? "16" : "32", history_name(c), isa, pair_name(p),
                            [inst, out, need, c, kernel] {
                                inst->hist_base = need;
                                uint32_t frames = 1024 - 2 * need;
                                kernel(inst, out->data(), 2048, &frames, c.in, c.out);
                            }});
        }
    }
}

// Zelvor_Process over three blocks of 1024 frames and a short one.
void add_stream_runs(std::vector<PathRun> &runs, std::vector<std::shared_ptr<void>> &keep,
                     std::initializer_list<Pair> pairs) {
    for (uint32_t format = 0; format < 4; ++format) {
        for (Pair p : pairs) {
            for (Channels c : kLayouts) {
                auto opened = std::make_shared<Opened>(p, c, format);
                if (opened->inst == nullptr) continue;
                auto in = std::make_shared<std::vector<int32_t>>(2 * 1024);
                auto out = std::make_shared<std::vector<int32_t>>(2 * 1024 * 8);
                std::mt19937 rng(format * 7 + p.out);
                for (auto &v : *in) v = static_cast<int32_t>(rng() >> 8);
                keep.push_back(opened);
                keep.push_back(in);
                keep.push_back(out);
                const uint32_t in_sample = format < 2 ? 2 : 4;
                const uint32_t out_sample = format == 0 ? 2 : 4;
                Zelvor_Instance *inst = opened->inst;
                runs.push_back({"Zelvor_Process", format == 0 ? "16" : "32", history_name(c), best_name(),
                                pair_name(p) + " format " + std::to_string(format),
                                [inst, in, out, c, in_sample, out_sample] {
                                    for (uint32_t block : {1024u, 1024u, 1024u, 100u}) {
                                        uint32_t in_bytes = block * c.in * in_sample;
                                        uint32_t out_bytes =
                                            static_cast<uint32_t>(out->size() * 4) / (c.out * out_sample) *
                                            (c.out * out_sample);
                                        Zelvor_Process(inst, nullptr, in->data(), &in_bytes, out->data(),
                                                       &out_bytes);
                                    }
                                }});
            }
        }
    }
}

// The arbitrary path read from a derived table away from the set-up's place:
// the generic vector filter.
void point_elsewhere(Zelvor_Instance *inst) {
    static std::vector<int16_t> copy;
    copy.assign(inst->coef, inst->coef + 2 * 4353);
    inst->coef = copy.data();
    inst->coef_delta = copy.data() + 4353;
}

const std::initializer_list<Pair> kTablePairs = {{44100, 48000}, {48000, 44100}, {48000, 16000},
                                                 {16000, 48000}, {11025, 48000}, {22050, 32000},
                                                 {96000, 8000}};
const std::initializer_list<Pair> kArbPairs = {{44100, 47952}, {48000, 48010}, {48000, 44056},
                                               {48000, 25000}, {48000, 6001},  {48000, 5000}};

std::vector<PathRun> every_path(std::vector<std::shared_ptr<void>> &keep) {
    using roduvivir::Width16;
    using roduvivir::Width32;
    std::vector<PathRun> runs;
    add_kernel_runs<int16_t>(runs, keep, "table kernel", "scalar", &roduvivir::table_kernel_reference<Width16>, kTablePairs);
    add_kernel_runs<int32_t>(runs, keep, "table kernel", "scalar", &roduvivir::table_kernel_reference<Width32>, kTablePairs);
    add_kernel_runs<int16_t>(runs, keep, "arbitrary kernel", "scalar", &roduvivir::arb_kernel_reference<Width16>, kArbPairs);
    add_kernel_runs<int32_t>(runs, keep, "arbitrary kernel", "scalar", &roduvivir::arb_kernel_reference<Width32>, kArbPairs);
    // Every vector row the CPU has (the rows of both paths name the same sets).
    for (size_t row = 1; row < roduvivir::table_kernel_variants<Width16>().size(); ++row) {
        if (!roduvivir::table_kernel_variants<Width16>()[row].isa.present()) continue;
        const std::string isa = isa_name(roduvivir::table_kernel_variants<Width16>()[row].isa);
        add_kernel_runs<int16_t>(runs, keep, "table kernel", isa, roduvivir::table_kernel_variants<Width16>()[row].run, kTablePairs);
        add_kernel_runs<int32_t>(runs, keep, "table kernel", isa, roduvivir::table_kernel_variants<Width32>()[row].run, kTablePairs);
        add_kernel_runs<int16_t>(runs, keep, "arbitrary kernel", isa, roduvivir::arb_kernel_variants<Width16>()[row].run, kArbPairs);
        add_kernel_runs<int32_t>(runs, keep, "arbitrary kernel", isa, roduvivir::arb_kernel_variants<Width32>()[row].run, kArbPairs);
        add_kernel_runs<int16_t>(runs, keep, "arbitrary kernel, table moved", isa,
                                 roduvivir::arb_kernel_variants<Width16>()[row].run, {{48000, 44056}}, &point_elsewhere);
        add_kernel_runs<int32_t>(runs, keep, "arbitrary kernel, table moved", isa,
                                 roduvivir::arb_kernel_variants<Width32>()[row].run, {{48000, 44056}}, &point_elsewhere);
    }
    add_kernel_runs<int16_t>(runs, keep, "interpolator", "scalar", &interpZelvor, {{48000, 48000}, {44100, 48000}});
    add_kernel_runs<int32_t>(runs, keep, "interpolator", "scalar", &interpZelvor_32bit, {{48000, 48000}, {44100, 48000}});
    add_kernel_runs<int32_t>(runs, keep, "bypass copy", "scalar", &CopyZelvor_32bit, {{48000, 48000}});
    add_stream_runs(runs, keep, {{44100, 48000}, {48000, 44100}, {11025, 48000}, {44100, 47952},
                                 {48000, 44056}, {48000, 48000}});

    // Set-up calls, and a glide, in a buffer of their own.
    auto memory = std::make_shared<std::vector<uint64_t>>(48 * 1024 / 8);
    auto in = std::make_shared<std::vector<int32_t>>(2048, 1000);
    auto out = std::make_shared<std::vector<int32_t>>(8 * 2048);
    keep.push_back(memory);
    keep.push_back(in);
    keep.push_back(out);
    runs.push_back({"Zelvor_Open, SetSamplingRate, Reset", "16/32", "mono/stereo", "scalar", "several",
                    [memory, in, out] {
                        for (uint32_t format = 0; format < 4; ++format) {
                            Zelvor_Param p{44100, 2, 48000, 2, format};
                            void *h = nullptr;
                            if (Zelvor_Open(&h, memory->data(), &p) != 0) continue;
                            Zelvor_SetSamplingRate(h, 44110);
                            uint32_t in_bytes = 1024 * 2 * 2, out_bytes = 8 * 2048;
                            Zelvor_Process(h, nullptr, in->data(), &in_bytes, out->data(), &out_bytes);
                            Zelvor_SetSamplingRate(h, 48000);
                            Zelvor_Reset(h);
                        }
                    }});
    // The multichannel wrapper, six channels.
    auto wrapper = std::make_shared<std::vector<uint64_t>>(6 * 48 * 1024 / 8);
    auto scratch = std::make_shared<std::vector<uint64_t>>(64 * 1024 / 8);
    keep.push_back(wrapper);
    keep.push_back(scratch);
    runs.push_back({"Zelvor_MultiChannel_Process", "16/32", "6 channels", best_name(), "44100->48000, 48000->44056",
                    [wrapper, scratch, in, out] {
                        for (uint32_t format : {0u, 3u}) {
                            for (Pair p : {Pair{44100, 48000}, Pair{48000, 44056}}) {
                                Zelvor_Param param{p.in, 6, p.out, 6, format};
                                void *h = nullptr;
                                if (Zelvor_MultiChannel_Open(&h, wrapper->data(), &param) != 0) continue;
                                uint32_t in_bytes = 300 * 6 * (format ? 4 : 2), out_bytes = 8 * 2048 * 4;
                                Zelvor_MultiChannel_Process(h, scratch->data(), in->data(), &in_bytes,
                                                            out->data(), &out_bytes);
                            }
                        }
                    }});
    return runs;
}

TEST(StackBound, EveryPathFitsSixteenKilobytes) {
    if (!RODUVIVIR_STACK_AS_SHIPPED) GTEST_SKIP() << "sanitized or unoptimised build: frames differ";
    if (RODUVIVIR_UNDER_VALGRIND()) GTEST_SKIP() << "under valgrind, which has stacks of its own";
    std::vector<std::shared_ptr<void>> keep;
    std::vector<PathRun> runs = every_path(keep);
    std::vector<PathRun *> all;
    for (PathRun &r : runs) all.push_back(&r);
    SmallStack stack(all, kStackBound);
    ASSERT_TRUE(stack.run_all()) << "could not set up a stack of " << kStackBound << " bytes";
    // The deepest run of each path, width, history and instruction set.
    std::map<std::string, std::size_t> deepest;
    for (const PathRun &r : runs) {
        EXPECT_LE(r.depth, kStackBound) << r.family << " " << r.width << "-bit " << r.history << " "
                                        << r.isa << " " << r.pair;
        const std::string key = r.family + " | " + r.width + " | " + r.history + " | " + r.isa;
        deepest[key] = std::max(deepest[key], r.depth);
    }
    std::printf("| path | bits | history | instruction set | deepest stack, bytes |\n");
    std::printf("|:--|:--|:--|:--|--:|\n");
    for (const auto &[key, depth] : deepest) std::printf("| %s | %zu |\n", key.c_str(), depth);
}

}  // namespace
