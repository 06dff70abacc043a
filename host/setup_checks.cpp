// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "setup_checks.h"

#include <stdexcept>
#include <string>

#include "failure.h"
#include "rate_chain.h"

namespace host {

// Refuses unusable converter settings by throwing std::invalid_argument with a message that names
// the problem. The full checks go through channels and format first, then the rates, because
// whether a rate pair converts is asked for a given format. check_two_stage_setup accepts a pair
// as soon as a chain is found for it and otherwise hands over to check_setup. The input-rate check
// also stands alone, for a rate that changes later.
void check_input_rate(uint32_t in_rate, uint32_t out_rate, uint32_t pcm_format) {
    if (in_rate == 0)
        throw std::invalid_argument("the input rate must be a positive number of Hz");
    try {
        check_rate_pair(in_rate, out_rate, pcm_format, "");
    } catch (const Failure &error) {
        // Keeps the message and changes only the type, so callers have one exception type to
        // handle for a refused pair.
        throw std::invalid_argument(error.what());
    }
}

// Takes 64 bits so that negative or oversized values arrive intact and are refused; narrowed to 32
// bits first, 2^32 + 2 would pass as 2.
void check_channels(int64_t channels) {
    if (channels < 1 || channels > int64_t{max_channels})
        throw std::invalid_argument(std::to_string(channels) +
                                    " channels: the library converts 1 to " +
                                    std::to_string(max_channels));
}

void check_format(int64_t pcm_format) {
    if (pcm_format < 0 || pcm_format > 3)
        throw std::invalid_argument("format " + std::to_string(pcm_format) +
                                    ": the library's formats are 0 to 3");
}

uint32_t checked_channels(int64_t channels) {
    check_channels(channels);
    // The cast loses nothing, because the check before it has bounded the value.
    return static_cast<uint32_t>(channels);
}

uint32_t checked_format(int64_t pcm_format) {
    check_format(pcm_format);
    return static_cast<uint32_t>(pcm_format);
}

// Stops at the first sample outside -8388608 to 8388607 and reports its index, counted from 0. It
// is not told the format, so the caller must apply it to format 2 data only.
void check_24_bit_values(const int32_t *samples, size_t count) {
    constexpr int32_t lo = -(1 << 23), hi = (1 << 23) - 1;
    for (size_t i = 0; i < count; ++i)
        if (samples[i] < lo || samples[i] > hi)
            throw std::invalid_argument(
                "format PCM_S24_IN_32 takes signed 24-bit values (" + std::to_string(lo) + " to " +
                std::to_string(hi) + ") in int32 words, and sample " + std::to_string(i) +
                " is " + std::to_string(samples[i]) +
                "; for full-range or left-justified 24-bit samples use PCM_S32");
}

void check_setup(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format) {
    check_channels(channels);
    check_format(pcm_format);
    if (out_rate == 0)
        throw std::invalid_argument("the output rate must be a positive number of Hz");
    check_input_rate(in_rate, out_rate, pcm_format);
}

void check_two_stage_setup(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                           uint32_t pcm_format) {
    check_channels(channels);
    check_format(pcm_format);
    // Zero rates skip the chain search and reach check_setup, which names the bad one. So does a
    // pair without a chain, which either converts in one instance or is refused there with the
    // reason.
    if (in_rate != 0 && out_rate != 0 &&
        chain_if_needed(in_rate, out_rate, input_kind(pcm_format)))
        return;
    check_setup(in_rate, out_rate, channels, pcm_format);
}

} // namespace host
