// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Kernel microbenchmarks: one kernel call per iteration over a full history
// window, exactly as the block driver calls it, without the staging and
// history moves around it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "microbench/bench_instance.h"
#include "microbench/frame_counters.h"
#include "microbench/registry.h"
#include "rate_pairs.h"
#include "roduvivir32.h"

namespace roduvivir_bench {
namespace {

// Times the conversion kernels on their own, through one function signature they share for each
// sample width. Registration picks the kernels that suit a rate pair, and each run opens an
// instance, fills its history once and then calls the kernel over that same window in every
// iteration. The frames the kernel returns are summed and turned into the counters together with
// the multiply count for the case's path.
template <class Sample>
using Kernel = uint32_t (*)(Zelvor_Instance *, Sample *, uint32_t, uint32_t *, uint32_t, uint32_t);

// kind only selects the multiply formula and does not choose the kernel, so it has to be set to
// match the kernel registered with it. Likewise pcm_format must match the kernel's sample type,
// since it decides how wide the history samples are.
struct KernelCase {
    RatePair pair;
    uint32_t channels;
    uint32_t pcm_format;
    KernelKind kind;
};

template <class Sample>
void run_kernel(benchmark::State &state, KernelCase c, Kernel<Sample> kernel) {
    BenchInstance instance;
    if (!instance.open(c.pair.in_rate, c.pair.out_rate, c.channels, c.pcm_format)) {
        state.SkipWithError("Zelvor_Open refused the parameters");
        return;
    }
    Zelvor_Instance *inst = instance.get();
    const uint32_t window = instance.fill_history();
    const uint32_t room = 4096;  // more than any window yields at these ratios
    // room counts frames, so two samples each cover stereo, and mono uses half.
    std::vector<Sample> out(room * 2);
    uint64_t frames_out = 0;
    for (auto _ : state) {
        // Passed by pointer, so it is reloaded to give each call the full window.
        uint32_t frames = window;
        frames_out += kernel(inst, out.data(), room, &frames, c.channels, c.channels);
        benchmark::ClobberMemory();
    }
    const double macs = macs_per_output(inst, c.kind, c.channels);
    set_frame_counters(state, frames_out, macs);
}

template <class Sample>
void add(const char *kernel_name, Kernel<Sample> kernel, KernelCase c) {
    const std::string name =
        std::string("kernel/") + kernel_name + "/" + case_name(c.pair, c.channels);
    // Copies the case and the kernel pointer, as the callback outlives this call.
    benchmark::RegisterBenchmark(name.c_str(), [c, kernel](benchmark::State &state) {
        run_kernel<Sample>(state, c, kernel);
    });
}

}  // namespace

void register_kernel_benchmarks() {
    for (const RatePair &pair : kRatePairs) {
        for (uint32_t channels : {1u, 2u}) {
            // Both cases start as Table, and the other branches overwrite kind before registering.
            KernelCase c16{pair, channels, ZELVOR_PCM_S16, KernelKind::Table};
            KernelCase c32{pair, channels, ZELVOR_PCM_S32, KernelKind::Table};
            if (pair.in_rate == pair.out_rate) {
                c16.kind = c32.kind = KernelKind::Interpolator;
                add<int16_t>("interpZelvor", interpZelvor, c16);
                add<int32_t>("interpZelvor_32bit", interpZelvor_32bit, c32);
                // The earlier registration holds its own copy of c32, so changing kind here
                // affects only the copy kernel, which is registered for 32-bit samples alone.
                c32.kind = KernelKind::Copy;
                add<int32_t>("CopyZelvor_32bit", CopyZelvor_32bit, c32);
            } else if (CheckTableRelation(pair.in_rate, pair.out_rate)) {
                add<int16_t>("ZELVOR32_fastZelvor", ZELVOR32_fastZelvor, c16);
                add<int32_t>("fastZelvor_32BIT", fastZelvor_32BIT, c32);
            } else {
                // Reached by unequal rates that CheckTableRelation turns down.
                c16.kind = c32.kind = KernelKind::Arbitrary;
                add<int16_t>("ZELVOR32_arbZelvor", ZELVOR32_arbZelvor, c16);
                add<int32_t>("ZELVOR32_arbZelvor_32bit", ZELVOR32_arbZelvor_32bit, c32);
            }
        }
    }
}

}  // namespace roduvivir_bench
