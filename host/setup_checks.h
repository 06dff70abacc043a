// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Setting up a converter: the refusals before it opens, with the library's
// reasons, as std::invalid_argument (a ValueError in Python).
#pragma once

#include <cstddef>
#include <cstdint>

#include "converter.h"

namespace host {

// Channels 1 to max_channels and a format 0 to 3, taken as Python gives
// them; the checked_ forms return the value that passed.
void check_channels(int64_t channels);
void check_format(int64_t pcm_format);
uint32_t checked_channels(int64_t channels);
uint32_t checked_format(int64_t pcm_format);

// Format 2 (PCM_S24_IN_32) takes signed 24-bit values in int32 words. The
// library would take the low 24 bits of anything else, so left-justified
// 24-bit data (2^30 for a half-scale sample) would turn into noise: such
// samples are refused, pointing to format 3.
void check_24_bit_values(const int32_t *samples, size_t count);

// Channels, format, positive rates, and a rate pair the library converts.
void check_setup(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format);

// check_setup, with the pairs that two stages reach (rate_chain) passing too.
void check_two_stage_setup(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                           uint32_t pcm_format);

// A new input rate for a running converter: what the glide may reach.
void check_input_rate(uint32_t in_rate, uint32_t out_rate, uint32_t pcm_format);

} // namespace host
