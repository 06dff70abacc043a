// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The rate pairs every benchmark and the comparison run over: common
// up- and downsampling pairs served by a prototype table, a 441:440 pair, two
// table pairs whose 16-bit coefficient rows do not all fit the working
// buffer (11025 -> 48000, 22050 -> 32000), five pairs no table serves (the
// arbitrary-ratio path, among them the drift compensation a real-time caller
// runs, upwards and downwards) and equal rates.
#pragma once

#include <cstdint>

namespace roduvivir_bench {

struct RatePair {
    uint32_t in_rate;
    uint32_t out_rate;
};

inline constexpr RatePair kRatePairs[] = {
    {44100, 48000}, {48000, 44100}, {48000, 16000}, {16000, 48000}, {96000, 44100},
    {44100, 44000}, {11025, 48000}, {22050, 32000}, {44100, 47952}, {48000, 48010},
    {48000, 47990}, {44100, 44090}, {48000, 44056}, {48000, 48000},
};

}  // namespace roduvivir_bench
