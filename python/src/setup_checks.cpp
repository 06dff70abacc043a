/*
 * Screens converter settings before use, holding no state and returning normally when they pass.
 * check_setup runs the cheap range tests first and hands the rate pair to the library last,
 * through check_input_rate, which can also be called alone with just a new input rate.
 */
#include "setup_checks.h"

#include <stdexcept>
#include <string>

#include "convert/error.h"

namespace binding {

void check_input_rate(uint32_t in_rate, uint32_t out_rate, uint32_t pcm_format) {
    if (in_rate == 0)
        throw std::invalid_argument("the input rate must be a positive number of Hz");
    try {
        convert::check_rate_pair(in_rate, out_rate, pcm_format, "");
    } catch (const convert::ConvertError &error) {
        throw std::invalid_argument(error.what());
    }
}

void check_channels(int64_t channels) {
    // Tested at 64 bits, so a negative or huge count is refused and quoted as given, before any
    // narrowing.
    if (channels < 1 || channels > int64_t{convert::max_channels})
        throw std::invalid_argument(std::to_string(channels) +
                                    " channels: the library converts 1 to " +
                                    std::to_string(convert::max_channels));
}

void check_format(int64_t pcm_format) {
    if (pcm_format < 0 || pcm_format > 3)
        throw std::invalid_argument("format " + std::to_string(pcm_format) +
                                    ": the library's formats are 0 to 3");
}

void check_setup(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format) {
    check_channels(channels);
    check_format(pcm_format);
    // Tested here because check_input_rate makes its own zero test on the input rate only.
    if (out_rate == 0)
        throw std::invalid_argument("the output rate must be a positive number of Hz");
    check_input_rate(in_rate, out_rate, pcm_format);
}

} // namespace binding
