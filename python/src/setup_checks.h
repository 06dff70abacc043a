// Setting up a converter: the refusals before it opens, with the library's
// reasons, as std::invalid_argument (a ValueError in Python).
#pragma once

#include <cstdint>

#include "convert/converter.h"

namespace binding {

// Channels 1 to 8 and a format 0 to 3, taken as Python gives them.
void check_channels(int64_t channels);
void check_format(int64_t pcm_format);

// Channels, format, positive rates, and a rate pair the library converts.
void check_setup(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format);

// A new input rate for a running converter: what the glide may reach.
void check_input_rate(uint32_t in_rate, uint32_t out_rate, uint32_t pcm_format);

} // namespace binding
