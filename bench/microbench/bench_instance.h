// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// An instance opened in its own aligned working buffer, with the helpers the
// kernel benchmarks need: a history full of signal and the multiply-accumulates
// its path spends per output frame.
#pragma once

#include <cstdint>
#include <vector>

#include "roduvivir32.h"

namespace roduvivir_bench {

class BenchInstance {
public:
    // False when the library refuses the parameters.
    bool open(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t pcm_format);

    Zelvor_Instance *get() { return reinterpret_cast<Zelvor_Instance *>(buffer_.data()); }
    void *handle() { return buffer_.data(); }

    // Fills all 1024 history frames with a deterministic full-band signal at
    // about half scale and leaves hist_base at hist_need, as the driver does
    // before a kernel call; returns the window a kernel may walk.
    uint32_t fill_history();

private:
    std::vector<uint64_t> buffer_;  // 8-byte aligned, as the record needs
};

// Multiply-accumulates per output frame of the path the instance is set up
// for, with `channels` history channels: 2T per channel on the table path;
// on the arbitrary path one per tap to interpolate the coefficient (formed
// once per frame and shared by the channels, as the vector kernels do) plus
// one per tap and channel for the products, averaged over the positions the
// step visits; one per channel for the interpolator; none for the copy.
enum class KernelKind { Table, Arbitrary, Interpolator, Copy };
double macs_per_output(const Zelvor_Instance *inst, KernelKind kind, uint32_t channels);

// Taps the arbitrary-ratio kernel sums for one output at Q15 fraction f.
uint32_t arbitrary_taps(uint32_t f, uint32_t scale);

}  // namespace roduvivir_bench
