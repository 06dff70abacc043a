// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "width_reducer.h"

#include <algorithm>

namespace convert {

namespace {
// Any fixed seed makes runs reproducible; this one is the 64-bit golden ratio.
constexpr uint64_t dither_seed = 0x9e3779b97f4a7c15ull;
} // namespace

WidthReducer::WidthReducer(int bits, int source_bits, bool dither)
    : bits_(bits), shift_(32 - bits), dither_(dither && bits < source_bits), state_(dither_seed) {}

uint64_t WidthReducer::next_random() {
    // splitmix64: full period, good enough for dither and fast.
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

void WidthReducer::reduce(const int32_t *in, int32_t *out, size_t count) {
    if (shift_ == 0) {
        std::copy(in, in + count, out);
        return;
    }
    const int64_t step = int64_t{1} << shift_;
    const int64_t half = step >> 1;
    const int64_t lo = -(int64_t{1} << (bits_ - 1));
    const int64_t hi = (int64_t{1} << (bits_ - 1)) - 1;
    for (size_t i = 0; i < count; ++i) {
        int64_t x = int64_t{in[i]} + half;
        if (dither_) {
            // Difference of two uniform values in [0, step): triangular on (-step, step).
            const uint64_t r = next_random();
            x += static_cast<int64_t>(r & static_cast<uint64_t>(step - 1)) -
                 static_cast<int64_t>((r >> 32) & static_cast<uint64_t>(step - 1));
        }
        const int64_t q = std::clamp<int64_t>(x >> shift_, lo, hi); // arithmetic shift: floor
        out[i] = static_cast<int32_t>(q * step);
    }
}

} // namespace convert
