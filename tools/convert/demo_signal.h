// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The built-in default input: a short stereo test signal synthesised on the
// spot, so that the converter can be tried with no file at hand.
#pragma once

#include <memory>

#include "input_source.h"

namespace convert {

// 3 s of 16-bit stereo at 44100 Hz: a second of tone (440 Hz left, 660 Hz
// right), a second of logarithmic sweep from 20 Hz to 20 kHz, and a second of
// silence with a click every 250 ms.
std::unique_ptr<InputSource> make_demo_source();

inline constexpr uint32_t demo_input_rate = 44100;
inline constexpr uint32_t demo_output_rate = 48000;
inline constexpr const char *demo_summary =
    "3 s of 16-bit stereo at 44100 Hz: a tone (440 Hz left, 660 Hz right), "
    "a 20 Hz to 20 kHz sweep and clicks";

} // namespace convert
