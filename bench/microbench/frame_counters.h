// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The counters every kernel and driver benchmark reports.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace roduvivir_bench {

inline void set_frame_counters(benchmark::State &state, uint64_t frames_out,
                               double macs_per_frame) {
    const double n = static_cast<double>(frames_out);
    state.counters["frames/s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    // Seconds per output frame, printed with its SI prefix ("67.3ns").
    state.counters["time/frame"] =
        benchmark::Counter(n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["MACs/frame"] = macs_per_frame;
    state.counters["MACs/s"] = benchmark::Counter(n * macs_per_frame, benchmark::Counter::kIsRate);
}

}  // namespace roduvivir_bench
