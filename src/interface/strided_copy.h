// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Strided copies between an interleaved multichannel block and a packed block
// of one or two channels per frame: the multichannel wrapper gathers each
// channel pair (or its odd last channel) into a packed block for a single
// instance and scatters the instance's packed output back into place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace roduvivir {

// Copies `count` runs of Bytes bytes, stepping source and destination by their
// own strides. A fixed run length turns each memcpy into one load and store and
// keeps the loop free of alignment assumptions.
template <std::size_t Bytes>
inline void copy_runs(unsigned char *dst, std::size_t dst_stride, const unsigned char *src,
                      std::size_t src_stride, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(dst, src, Bytes);
        dst += dst_stride;
        src += src_stride;
    }
}

// The run lengths that occur: one or two samples of 2 or 4 bytes.
inline void copy_runs(uint32_t run_bytes, unsigned char *dst, std::size_t dst_stride,
                      const unsigned char *src, std::size_t src_stride, uint32_t count) {
    switch (run_bytes) {
        case 2: copy_runs<2>(dst, dst_stride, src, src_stride, count); break;
        case 4: copy_runs<4>(dst, dst_stride, src, src_stride, count); break;
        case 8: copy_runs<8>(dst, dst_stride, src, src_stride, count); break;
        default: break;
    }
}

// Packs `channels` adjacent samples of `sample_bytes` from each of `frames`
// interleaved frames; `interleaved` points at the first sample to take and
// `frame_stride` is the interleaved frame size in bytes.
inline void gather_channels(void *packed, const void *interleaved, std::size_t frame_stride,
                            uint32_t frames, uint32_t sample_bytes, uint32_t channels) {
    const uint32_t run = sample_bytes * channels;
    copy_runs(run, static_cast<unsigned char *>(packed), run,
              static_cast<const unsigned char *>(interleaved), frame_stride, frames);
}

// The reverse: spreads `frames` packed frames into the interleaved block,
// leaving its other channels untouched.
inline void scatter_channels(void *interleaved, std::size_t frame_stride, const void *packed,
                             uint32_t frames, uint32_t sample_bytes, uint32_t channels) {
    const uint32_t run = sample_bytes * channels;
    copy_runs(run, static_cast<unsigned char *>(interleaved), frame_stride,
              static_cast<const unsigned char *>(packed), run, frames);
}

}  // namespace roduvivir
