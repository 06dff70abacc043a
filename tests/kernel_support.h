// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A bench for calling one kernel directly: an instance opened on a rate pair
// (so every path field is what the set-up made of it), a history the test
// writes sample by sample, and an output block whose samples beyond the
// reported frames are checked to be untouched.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernel/kernel_fn.h"
#include "roduvivir32.h"
#include "support_instance.h"

namespace kernels {

using roduvivir::KernelFn;

// Frames the drivers stage into; the kernels' windows lie inside them.
inline constexpr uint32_t kHistoryFrames = 1024;
// One input frame in the Q25 position and ratio fields.
inline constexpr uint32_t kQ25 = 1u << 25;

// The format whose history holds Sample: 16-bit, or full-scale 32-bit.
template <class Sample>
inline constexpr uint32_t format_of = sizeof(Sample) == 2 ? 0u : 3u;

template <class Sample>
struct KernelRun {
    uint32_t written = 0;
    uint32_t advance = 0;
    std::vector<Sample> out;  // written frames, out_channels samples each
    bool beyond_touched = false;
};

class Bench {
public:
    Bench(uint32_t in_rate, uint32_t out_rate, uint32_t in_channels = 1, uint32_t out_channels = 1,
          uint32_t pcm_format = 0)
        : opened_(support::make_param(in_rate, out_rate, in_channels, out_channels, pcm_format)) {}

    bool ok() const { return opened_.status == 0; }
    Zelvor_Instance *inst() { return opened_.inst(); }
    uint32_t in_channels() { return inst()->in_channels; }
    uint32_t out_channels() { return inst()->out_channels; }
    // Samples per history frame: 2 only when input and output are both stereo.
    unsigned hc() { return in_channels() == 2 && out_channels() == 2 ? 2u : 1u; }

    template <class Sample>
    Sample *history() {
        return static_cast<Sample *>(inst()->history);
    }
    template <class Sample>
    void fill(Sample v) {
        Sample *x = history<Sample>();
        for (uint32_t i = 0; i < kHistoryFrames * hc(); ++i) x[i] = v;
    }
    template <class Sample>
    void fill_random(std::mt19937 &rng) {
        Sample *x = history<Sample>();
        for (uint32_t i = 0; i < kHistoryFrames * hc(); ++i) x[i] = static_cast<Sample>(rng());
    }
    // The window the drivers would offer with hist_base frames on each side.
    uint32_t full_window() { return kHistoryFrames - 2 * inst()->hist_base; }

    template <class Sample>
    KernelRun<Sample> run(KernelFn<Sample> kernel, uint32_t out_frames, uint32_t frames_in) {
        constexpr Sample kUntouched = static_cast<Sample>(0x5A5A5A5A);
        const uint32_t oc = out_channels();
        std::vector<Sample> block((std::size_t{out_frames} + 4) * oc, kUntouched);
        KernelRun<Sample> r;
        r.advance = frames_in;
        r.written = kernel(inst(), block.data(), out_frames, &r.advance, in_channels(), oc);
        const std::size_t used = std::size_t{r.written} * oc;
        if (r.written > out_frames) return r;
        for (std::size_t i = used; i < block.size(); ++i) {
            if (block[i] != kUntouched) r.beyond_touched = true;
        }
        r.out.assign(block.begin(), block.begin() + used);
        return r;
    }

private:
    support::OpenedInstance opened_;
};

inline std::string layout_name(uint32_t in_channels, uint32_t out_channels) {
    return std::to_string(in_channels) + "->" + std::to_string(out_channels) + " channels";
}

// Floor of a / b for b > 0, whatever the sign of a.
inline int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return q * b > a ? q - 1 : q;
}

template <class T>
inline T clamp_to(int64_t v) {
    constexpr int64_t lo = INT64_C(-1) << (sizeof(T) * 8 - 1);
    constexpr int64_t hi = -(lo + 1);
    return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

}  // namespace kernels
