// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Throughput: every converter converts the same signal in blocks of 1024
// input frames with its state kept across blocks; repetitions are interleaved
// across converters so that a noisy machine hurts all of them alike, and the
// best repetition of each counts.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compare/converters.h"
#include "rate_pairs.h"

namespace roduvivir_compare {

struct Speed {
    bool ok = false;
    double seconds = 0;       // best wall-clock time for the whole signal
    uint64_t out_frames = 0;  // frames written in that run
    double frames_per_second() const { return out_frames / seconds; }
    double ns_per_frame() const { return seconds * 1e9 / out_frames; }
};

// One result per kind, in the order given, every converter opened for
// samples of `width`. Opening an instance is not timed.
std::vector<Speed> measure_speed(std::span<const ConverterKind> kinds,
                                 const roduvivir_bench::RatePair &pair, uint32_t channels,
                                 Width width, double audio_seconds, int repetitions);

}  // namespace roduvivir_compare
