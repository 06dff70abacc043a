// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Which rates the library converts to or from a given rate, for front ends
// that negotiate formats and must offer only what the library can do.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct RateSpan {
    uint32_t low = 0;  // Hz, inclusive
    uint32_t high = 0; // Hz, inclusive
};

// Every output rate the library converts in_rate to, as sorted spans that
// neither overlap nor touch.
std::vector<RateSpan> output_rates_from(uint32_t in_rate, uint32_t pcm_format);

// Every input rate the library converts to out_rate, likewise.
std::vector<RateSpan> input_rates_to(uint32_t out_rate, uint32_t pcm_format);

// The same two with the pairs that two stages reach (rate_chain) too; a
// pair one instance reaches stays in the one's format.
std::vector<RateSpan> output_rates_through_two_stages(uint32_t in_rate, uint32_t pcm_format);
std::vector<RateSpan> input_rates_through_two_stages(uint32_t out_rate, uint32_t pcm_format);

} // namespace host
