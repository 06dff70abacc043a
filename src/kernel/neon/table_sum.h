// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// NEON sums for the table kernels (NEON is always present on 64-bit ARM),
// put together from their pieces: the history planes the block form reads
// (table_planes.h), the rows it reads (table_rows.h), the block
// form at 16 and 32 bits (table_blocks16.h, table_blocks32.h) and
// the sums of single frames (table_frames.h). Here: how the block form
// is used (frames per block, the lengths it unrolls).
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "fast/table_gather.h"
#include "kernel/neon/table_blocks16.h"
#include "kernel/neon/table_blocks32.h"
#include "kernel/neon/table_frames.h"
#include "kernel/neon/table_planes.h"
#include "kernel/neon/table_rows.h"
#include "kernel/sample_width.h"

namespace roduvivir {

struct NeonTableSum : NeonTablePlanes, NeonTableRows, NeonTableBlocks16, NeonTableBlocks32,
                      NeonTableFrames {
    // Frames per block: at 16 bits the sums fill two vectors (eight 32-bit
    // sums); at 32 bits four frames, eight in stereo, so that more frames
    // share a block's set-up.
    template <class W, unsigned HC>
    static constexpr unsigned kBlockFrames = std::is_same_v<W, Width16> ? 8 / HC : 4 * HC;
    // 16-bit blocks take rows whose tails lie apart (fast/phase_rows.h).
    static constexpr bool kBlockTails = true;

    // The blocks sum the taps rounded up to a multiple of 4, or of 8 where
    // that length is unrolled and the other not (the lanes added are zero or
    // masked, and loaded either way); unrolled for 16 and 20 (mild
    // downsampling, every upsampling pair), 24, 40 and 52 (downsampling by
    // about 1.4, 2 and 3).
    using BlockLengths = std::integer_sequence<uint32_t, 16, 20, 24, 40, 52>;
    static uint32_t block_length(uint32_t, uint32_t taps) {
        const uint32_t m = round_up(taps, 4);
        return unrolled(m) || !unrolled(round_up(m, 8)) ? m : round_up(m, 8);
    }

    using NeonTableBlocks16::block;
    using NeonTableBlocks32::block;

private:
    static bool unrolled(uint32_t m) {
        return []<uint32_t... Ls>(uint32_t v, std::integer_sequence<uint32_t, Ls...>) {
            return ((v == Ls) || ...);
        }(m, BlockLengths{});
    }
};

}  // namespace roduvivir
