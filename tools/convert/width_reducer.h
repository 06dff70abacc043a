// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Storing full-scale 32-bit samples at 16, 24 or 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace convert {

class WidthReducer {
  public:
    // bits: the stored width. source_bits: how many leading bits of the
    // samples carry information (16 for the library's 16-bit output shifted
    // up, 32 otherwise); dither is only added when bits < source_bits.
    WidthReducer(int bits, int source_bits, bool dither);

    int bits() const { return bits_; }
    bool dithering() const { return dither_; }

    // out[i] = in[i] rounded to the stored width, half up, clamped to its
    // range, and left-justified again (the low 32 - bits are zero). With
    // dither, triangular noise of one step peak is added before rounding.
    // The noise sequence is the same on every run.
    void reduce(const int32_t *in, int32_t *out, size_t count);

  private:
    uint64_t next_random();

    int bits_;
    int shift_;
    bool dither_;
    uint64_t state_;
};

} // namespace convert
