// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Rate pairs beyond the library's reach converted in two stages: the input
// to an intermediate rate within reach of both ends, then on to the output
// rate. The first stage writes full-scale 32-bit samples (formats 1 to 3, as
// the input's kind asks), the second converts them as 32-bit (format 3), so
// the intermediate keeps every bit the first stage gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sample_kind.h"

namespace host {

struct RateChain {
    uint32_t mid_rate = 0;
    uint32_t first_format = 0;  // in_rate to mid_rate: the input's kind, 32-bit out
    uint32_t second_format = 0; // mid_rate to out_rate: 32-bit in and out
};

// The library's format for the first stage of a chain from this input kind.
uint32_t first_stage_format(SampleKind input);

// Intermediate rates tried for a chain with rate at one end: rates in common
// use, and multiples and fractions of rate, which the filter tables serve
// most often. A chain's candidates are those of both its ends.
std::vector<uint32_t> intermediate_candidates(uint32_t rate);

// The chain for a pair the library does not convert in one instance: the
// intermediate rate for which both stages are in reach, preferring stages the
// filter tables serve (both, then one), then the highest, whose filters lie
// furthest from the band that is kept. None when no chain of two reaches.
std::optional<RateChain> plan_rate_chain(uint32_t in_rate, uint32_t out_rate, SampleKind input);

// plan_rate_chain where one instance does not convert the pair (in the
// format choose_pcm_format gives the kind for 32-bit output); none where it
// does, or where no chain reaches.
std::optional<RateChain> chain_if_needed(uint32_t in_rate, uint32_t out_rate, SampleKind input);

// The kind of input a library format takes.
SampleKind input_kind(uint32_t pcm_format);

// "192000 Hz to 44100 Hz (table-driven polyphase filter) to 11025 Hz
// (table-driven polyphase filter), the intermediate at 32 bits".
std::string describe(const RateChain &chain, uint32_t in_rate, uint32_t out_rate);

} // namespace host
