// Refusals before a converter opens, with the library's reasons, as
// std::invalid_argument (a ValueError in Python).
#pragma once

#include <cstdint>

namespace binding {

// Channels 1 to 8, positive rates, and a rate pair the library converts.
void check_setup(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format);

// A new input rate for a running converter: what the glide may reach.
void check_input_rate(uint32_t in_rate, uint32_t out_rate, uint32_t pcm_format);

} // namespace binding
