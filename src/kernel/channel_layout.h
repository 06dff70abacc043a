// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The three channel layouts every kernel serves, chosen once per call.
#pragma once

#include <cstdint>

#include "kernel/sample_access.h"

namespace roduvivir {

enum class Layout {
    Mono,          // mono history, mono output (also stereo input mixed on entry)
    MonoToStereo,  // mono history, each result written to both output channels
    Stereo,        // interleaved stereo history and output, channels independent
};

inline Layout select_layout(uint32_t in_channels, uint32_t out_channels) {
    if (out_channels == 1) return Layout::Mono;
    if (in_channels == 1) return Layout::MonoToStereo;
    return Layout::Stereo;
}

template <Layout L>
inline constexpr unsigned history_channels = L == Layout::Stereo ? 2 : 1;

// Writes one output frame from the per-history-channel results; the output
// block may lie at any address.
template <Layout L, class Sample>
inline Sample *put_frame(Sample *out, const Sample *y) {
    if constexpr (L == Layout::Mono) {
        store_sample(out, y[0]);
        return out + 1;
    } else if constexpr (L == Layout::MonoToStereo) {
        store_sample(out, y[0]);
        store_sample(out + 1, y[0]);
        return out + 2;
    } else {
        store_sample(out, y[0]);
        store_sample(out + 1, y[1]);
        return out + 2;
    }
}

// Calls body.template operator()<L>() for the layout the channel counts select.
template <class Body>
inline auto dispatch_layout(uint32_t in_channels, uint32_t out_channels, Body &&body) {
    switch (select_layout(in_channels, out_channels)) {
        case Layout::Mono:
            return body.template operator()<Layout::Mono>();
        case Layout::MonoToStereo:
            return body.template operator()<Layout::MonoToStereo>();
        default:
            return body.template operator()<Layout::Stereo>();
    }
}

}  // namespace roduvivir
