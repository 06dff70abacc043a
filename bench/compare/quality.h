// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Quality measured the same way for every converter, on mono streams fed in
// blocks of 1024 frames to a freshly opened instance per measurement, at one
// sample width for all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compare/converters.h"
#include "compare/signals.h"
#include "rate_pairs.h"

namespace roduvivir_compare {

using roduvivir_bench::RatePair;

struct QualityOptions {
    Width width = Width::S16;       // sample width of every converter's input and output
    bool response = true;           // the magnitude response, its edges and the stopband
    double sweep_seconds = 10;      // length of the logarithmic sweep
    double sine_seconds = 1;        // analysed stretch of the test tone
    size_t response_points = 384;   // frequency grid of the magnitude response
    size_t tone_frames = 4096;      // output frames analysed per tone
    int refine_steps = 14;          // bisection / golden-section steps
};

struct ResponsePoint {
    double hz;  // frequency on the converter's axis: input rate and beyond when upsampling
    double db;  // level of its component in the output, relative to the 1 kHz gain
};

struct Quality {
    bool ok = false;
    std::string error;
    double delay = 0;           // output frames, measured by cross-correlation
    double held = 0;            // output frames still held when the input ends
    double snr_db = 0;          // 997 Hz at -1 dBFS against the delayed ideal, gain matched
    double thdn_db = 0;         // everything but a fitted sinusoid and DC, relative to it
    double rate_error_ppm = 0;  // frequency of the fitted sinusoid against 997 Hz
    double worst_spur_db = 0;   // largest alias, image or other spur of the sweep
    double inband_spur_db = 0;  // the same while the sweep is below 0.9 of the lower Nyquist
    double passband_01_hz = 0;  // -0.1 dB edge (NaN: none on the measured axis)
    double passband_3_hz = 0;   // -3 dB edge
    double stopband_from_hz = 0;  // start of the band whose content aliases into the passband
    double stopband_db = 0;       // smallest attenuation there (NaN: no such band)
    size_t state_bytes = 0;
    std::vector<ResponsePoint> response;
    std::vector<float> sweep_output;  // the converted sweep (of full scale), for spectrograms
};

Quality measure_quality(const ConverterKind &kind, const RatePair &pair,
                        const QualityOptions &options);

}  // namespace roduvivir_compare
