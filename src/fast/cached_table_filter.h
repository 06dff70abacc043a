// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Vector table filter: coefficient rows from the working buffer's spare area
// (or gathered for the frame when they cannot be kept), summed by an
// instruction-set-specific routine `Sum` with the reference's arithmetic.
// Rows are padded with zeros to a multiple of 8 taps where they fit, and
// kept unpadded where only that fits; the taps past the last multiple of 8
// then take the scalar pairs. A sum routine with a block form also serves
// several frames per step (run_blocks).
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "fast/history_planes.h"
#include "fast/phase_rows.h"
#include "fast/table_gather.h"
#include "fast/table_kernel.h"
#include "kernel/channel_layout.h"
#include "kernel/history_frames.h"
#include "kernel/sample_width.h"

namespace roduvivir {

// Coefficients a block loop builds on the stack for the call, in int16
// values: the interleaved rows of streams with few phases, or the tails of
// rows the spare area keeps in part (641 rows of four: every phase class of
// Q = 1280 with g = 2, as in 16-bit 11025 -> 48000 and 22050 -> 32000).
inline constexpr uint32_t kCallRowSamples = 2576;

// The tails of a block loop's rows (see BlockCursor).
struct CursorTails {
    const int16_t *tail_past;
    const int16_t *tail_future;
    int64_t tail_step;
    int64_t tail_wrap;
    uint32_t tail_at;
};
struct NoTails {};

// Position of the next output frame of a block loop with its rows, moved on
// one frame at a time: the first input frame its past side reads (cur - T,
// so that the sums find their windows with one addition), the phase, and the
// rows, which move with the phase: by the step each frame, by Q at a wrap.
// Paired: row_past is a row of interleaved pairs (both sides), else the past
// side's row, row_future moving the other way. Tails: the rows end at tap
// tail_at, their tails (kTailTaps) move alike in a buffer of their own.
// Small, so that the compiler keeps it in registers.
template <bool Paired, bool Tails = false>
struct BlockCursor : std::conditional_t<Tails, CursorTails, NoTails> {
    static constexpr bool kPaired = Paired;
    static constexpr bool kTails = Tails;
    int32_t p;
    int64_t first;
    const int16_t *row_past;
    const int16_t *row_future;
    TableStep stepper;
    int64_t row_step;
    int64_t row_wrap;

    void advance() {
        const bool wrapped = stepper.advance(p, first);
        const int64_t move = wrapped ? row_step + row_wrap : row_step;
        row_past += move;
        if constexpr (!Paired) row_future -= move;
        if constexpr (Tails) {
            const int64_t tail_move = wrapped ? this->tail_step + this->tail_wrap : this->tail_step;
            this->tail_past += tail_move;
            this->tail_future -= tail_move;
        }
    }
    // Whether the frame `frames` on from here still starts before `last`
    // (the first frame of the position the window ends at).
    bool within(unsigned frames, int64_t last) const {
        int32_t q = p;
        int64_t f = first;
        for (unsigned i = 0; i < frames; ++i) stepper.advance(q, f);
        return f < last;
    }
};

// Taps a single frame gathers at a time where its rows are not kept.
inline constexpr uint32_t kGatherRun = 128;

template <class Sum>
class CachedTableFilter {
public:
    CachedTableFilter(Zelvor_Instance *inst, const TableTaps &taps, int32_t step, int32_t p)
        : t_(taps),
          padded_(round_up(taps.taps, 8)),
          fits_(taps.taps <= kMaxGatheredTaps),
          // Tails only for 16-bit streams: the 32-bit instances' larger area
          // holds whole every row set a tail buffer could complete.
          rows_(inst, taps, step, p, padded_,
                Sum::kBlockTails && inst->pcm_format == 0 ? kCallRowSamples : 0),
          // Rows without padding end at the last multiple of 8 of the taps
          // in the vector sums; the rest is the tail.
          row_vector_(rows_.row_len() >= padded_ ? padded_ : taps.taps / 8 * 8) {}

    template <class W, unsigned HC>
    void run(int32_t p, const typename W::Sample *x, uint32_t cur, typename W::Sample *y) const {
        if (!fits_) {
            ScalarTableFilter::apply<W, HC>(t_, p, x, cur, y);
        } else if (rows_.usable()) {
            const uint32_t phase = static_cast<uint32_t>(p);
            const int16_t *past = rows_.row(phase);
            const int16_t *future = rows_.row(t_.phases - phase);
            // Unpadded rows: the vector sum stops at the last multiple of 8.
            if (t_.taps <= row_vector_) {
                with_constant(RowLengths{}, row_vector_,
                              [&](auto n) { finish<W, HC>(n, past, future, x, cur, y); });
            } else {
                finish<W, HC>(row_vector_, past, future, x, cur, y);
            }
        } else {
            // Gathered kGatherRun taps at a time, so that the stack holds no
            // more than those whatever the taps.
            const typename W::Sample *past = x + static_cast<uint64_t>(cur - t_.taps) * HC;
            const typename W::Sample *top = x + static_cast<uint64_t>(cur + t_.taps - 1) * HC;
            alignas(16) int16_t local[2 * kGatherRun];
            typename W::Acc acc[HC] = {};
            for (uint32_t from = 0; from < t_.taps; from += kGatherRun) {
                const uint32_t count = t_.taps - from < kGatherRun ? t_.taps - from : kGatherRun;
                gather_phase(t_, p, from, count, round_up(count, 8), local, local + kGatherRun);
                typename W::Acc part[HC];
                Sum::template sum<W, HC>(round_up(count, 8), count, local, local + kGatherRun,
                                         past + uint64_t{from} * HC,
                                         top - static_cast<int64_t>(uint64_t{from} * HC), part);
                for (unsigned ch = 0; ch < HC; ++ch) acc[ch] += part[ch];
            }
            for (unsigned ch = 0; ch < HC; ++ch) y[ch] = W::table_finish(acc[ch], t_.gain);
        }
    }

    // Whole blocks of output frames, where the sum routine has a block form
    // for the width and the rows are kept: the future side of the history is
    // reversed once for the call, so that every frame reads it ascending, and
    // the frames of a block share their horizontal sums, finishing and
    // stores. Returns the frames written; run() serves the rest.
    //
    // Besides the planes' steps (fast/history_planes.h) the sum routine gives
    // kBlockFrames<W, HC> (0: no block form), kBlockTails (whether 16-bit
    // blocks take rows with tails; then also the steps of
    // PhaseRows::build_tails()), kPairedValues<W> (int16 values per tap of a
    // row of interleave<W>(), 0 for none), BlockLengths (lengths to unroll),
    // block_length(n, taps) (the length its blocks take) and
    // block<L, B, Masked>().
    template <class W, Layout L>
    uint32_t run_blocks(const typename W::Sample *x, typename W::Sample *&out, uint32_t room,
                        uint32_t end, int32_t &p, uint32_t &cur, const TableStep &stepper) const {
        constexpr unsigned HC = history_channels<L>;
        if constexpr (!Sum::template kBlockFrames<W, HC>) {
            return 0;
        } else {
            using Sample = typename W::Sample;
            constexpr unsigned B = Sum::template kBlockFrames<W, HC>;
            constexpr uint32_t N = kFastHistoryFrames;
            const uint32_t taps = t_.taps;
            // Rows kept in part: the sums take the first `kept` taps from them
            // (their length rounded up to 8, masked) and the tails.
            const bool split = rows_.split();
            const uint32_t kept = split ? rows_.row_len() : taps;
            const uint32_t n = split ? round_up(kept, 8) : padded_;
            // Frames read: cur - T ... end - 2 - T + read on the past side,
            // cur + T - read ... end + T - 2 on the future side.
            const uint32_t read = split && kept + kTailTaps > padded_ ? kept + kTailTaps : padded_;
            // Rows without padding: the last group of eight taps reads into
            // the next row (or the bytes kept after the last), its lanes past
            // the taps masked off. Only 16-bit streams have them: the 32-bit
            // instances' area holds every table pair's rows padded.
            const uint32_t tail_lanes = rows_.row_len() < padded_ ? kept % 8 : 0;
            if (!fits_ || !(rows_.usable() || split) || room < B || cur + taps < read ||
                end + taps > N + 1 || end + read > N + taps + 1 ||
                (std::is_same_v<W, Width32> && tail_lanes != 0)) {
                return 0;
            }
            alignas(32) Sample buf[kPlaneSamples<Sum, HC, Sample>];
            const Sample *past_plane[HC];
            const Sample *future_plane[HC];
            fill_planes<Sum, HC>(x, buf, cur - taps, end + read - taps - 2, cur + taps - read,
                                 end + taps - 2, past_plane, future_plane);
            // A block's last input frame is at most (B - 1)(int_step + 1) on.
            const uint32_t reach = (B - 1) * (stepper.int_step + 1);
            const int64_t last = int64_t{end} - taps;
            uint32_t written = 0;
            // The block loop: blocks from pos on while the room and the window
            // last. The steps stay lambdas in this one function: moved into
            // functions of their own, the same code changed GCC's register
            // choices in the flattened kernels and cost up to 4 instructions
            // per frame on some pairs.
            auto loop = [&](auto pos, auto masked) {
                // Locals, so that the block loop keeps them in registers.
                Sample *o = out;
                uint32_t w = 0;
                const uint32_t length = Sum::block_length(n, kept);
                with_constant(typename Sum::BlockLengths{}, length, [&](auto len) {
                    while (w + B <= room) {
                        if (pos.first + reach >= last && !pos.within(B - 1, last)) break;
                        o = Sum::template block<L, B, decltype(masked)::value>(
                            len, tail_lanes, t_, pos, past_plane, future_plane, o);
                        w += B;
                    }
                });
                out = o;
                written = w;
                p = pos.p;
                cur = static_cast<uint32_t>(pos.first + taps);
            };
            // The same with the last group masked where rows are unpadded.
            auto masked_loop = [&](auto pos) {
                if constexpr (std::is_same_v<W, Width16>) {
                    if (tail_lanes != 0) return loop(pos, std::true_type{});
                }
                loop(pos, std::false_type{});
            };
            const uint32_t g = rows_.spacing();
            const uint32_t per_class = t_.phases / g + 1;
            const uint32_t phase = static_cast<uint32_t>(p);
            const uint32_t mirror = t_.phases - phase;
            const BlockCursor<false> whole{{},
                                           p,
                                           int64_t{cur} - taps,
                                           rows_.row(phase),
                                           rows_.row(mirror),
                                           stepper,
                                           rows_.offset(stepper.step),
                                           rows_.offset(stepper.phases)};
            constexpr uint32_t pair_values = Sum::template kPairedValues<W>;
            constexpr bool tails = std::is_same_v<W, Width16> && Sum::kBlockTails;
            alignas(32) int16_t call_rows[tails || pair_values != 0 ? kCallRowSamples : 1];
            if constexpr (tails) {
                if (split) {
                    rows_.template build_tails<Sum>(call_rows);
                    const CursorTails tails_at{rows_.tail(call_rows, phase),
                                               rows_.tail(call_rows, mirror),
                                               rows_.offset(stepper.step, kTailTaps),
                                               rows_.offset(stepper.phases, kTailTaps), kept};
                    masked_loop(BlockCursor<false, true>{tails_at, whole.p, whole.first,
                                                         whole.row_past, whole.row_future, stepper,
                                                         whole.row_step, whole.row_wrap});
                    return written;
                }
            }
            if constexpr (pair_values != 0) {
                // Few phases (integer ratios: one when downsampling, Q / |step|
                // when upsampling): their rows interleaved for the call, both
                // sides of each phase in one row as the sums read them, for
                // the phases p mod g + j g.
                const uint32_t pair_len = pair_values * n;
                if (uint64_t{per_class} * pair_len <= kCallRowSamples) {
                    const uint32_t c0 = phase % g;
                    for (uint32_t j = 0; j < per_class; ++j) {
                        const uint32_t q = c0 + j * g;
                        if (q > t_.phases) break;  // never reached
                        Sum::template interleave<W>(n, taps, rows_.row(q), rows_.row(t_.phases - q),
                                                    call_rows + j * pair_len);
                    }
                    const int64_t step_rows = stepper.step / static_cast<int32_t>(g);
                    loop(BlockCursor<true>{{}, p, int64_t{cur} - taps,
                                           call_rows + phase / g * pair_len, nullptr, stepper,
                                           step_rows * pair_len, int64_t{per_class - 1} * pair_len},
                         std::false_type{});
                    return written;
                }
            }
            masked_loop(whole);
            return written;
        }
    }

private:
    // Calls body with n, as a constant where it is one of Ls so that the
    // sums unroll.
    template <uint32_t... Ls, class Body>
    static void with_constant(std::integer_sequence<uint32_t, Ls...>, uint32_t n, Body &&body) {
        const bool unrolled =
            ((n == Ls ? (body(std::integral_constant<uint32_t, Ls>{}), true) : false) || ...);
        if (!unrolled) body(n);
    }

    // The common padded lengths of the single-frame sums: 24 serves every
    // upsampling pair and mild downsampling, 40 and 56 downsampling by
    // about 2 and 3.
    using RowLengths = std::integer_sequence<uint32_t, 24, 40, 56>;

    // Vector sum over the first n taps, the reference's pairs for the rest.
    template <class W, unsigned HC>
    void finish(uint32_t n, const int16_t *cp, const int16_t *cf, const typename W::Sample *x,
                uint32_t cur, typename W::Sample *y) const {
        const typename W::Sample *past = x + static_cast<uint64_t>(cur - t_.taps) * HC;
        const typename W::Sample *top = x + static_cast<uint64_t>(cur + t_.taps - 1) * HC;
        typename W::Acc acc[HC];
        Sum::template sum<W, HC>(n, t_.taps, cp, cf, past, top, acc);
        for (uint32_t k = n; k < t_.taps; ++k) {
            for (unsigned ch = 0; ch < HC; ++ch) {
                acc[ch] += W::table_pair(cp[k], past[k * HC + ch], cf[k],
                                         top[ch - static_cast<int64_t>(k * HC)]);
            }
        }
        for (unsigned ch = 0; ch < HC; ++ch) y[ch] = W::table_finish(acc[ch], t_.gain);
    }

    TableTaps t_;
    uint32_t padded_;
    bool fits_;
    PhaseRows rows_;
    uint32_t row_vector_;
};

}  // namespace roduvivir
