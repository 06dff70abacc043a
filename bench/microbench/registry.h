// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Registration of the benchmark families, one function per source file.
#pragma once

#include <string>

#include "rate_pairs.h"

namespace roduvivir_bench {

// Each kernel at the rate pairs its path serves, mono and stereo, 16-bit
// (pcm_format 0) and 32-bit (pcm_format 3).
void register_kernel_benchmarks();

// Zelvor_Process over blocks of 1024 input frames at every rate pair, mono
// and stereo, pcm_format 0 (16-bit driver) and 3 (32-bit driver).
void register_driver_benchmarks();

// The part of a benchmark name after its family: "44100to48000/stereo".
std::string case_name(const RatePair &pair, unsigned channels);

}  // namespace roduvivir_bench
