// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Per-phase coefficient rows for the vector table kernels.
//
// The table path leaves the working buffer's area behind its 1026-frame
// history unused (the arbitrary path keeps its derived table there). The
// vector kernels keep in it, for every phase r the stream can use, the row
// coef[r + kQ], k = 0 ... T - 1 (zero-padded to a multiple of 8 where that
// fits): phase p reads row p for its past side and row Q - p for its future
// side, both sequentially. The phases of a stream
// are p0 + j g modulo Q, g = gcd(Q, |phase_step|), since the step and the
// wrap move the phase by multiples of g; their mirrors Q - p form the class
// of -p0. Where whole rows do not fit, the area may keep the rows' first
// T - t taps (t at most four, the tails) while a block loop builds the
// tails into a buffer of its own for the call. The rows are only a copy:
// when they do not fit, or the phase lies outside them, the kernels gather
// the frame's coefficients instead, with the same result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <type_traits>

#include "fast/table_kernel.h"
#include "interface/instance_layout.h"
#include "roduvivir32.h"

namespace roduvivir {

struct PhaseRowsHeader {
    const int16_t *coef;  // the fields the rows were gathered for
    uint32_t phases;
    uint32_t taps;
    int32_t step;
    uint32_t row_len;  // int16 values per row (taps, padded; fewer: tails apart)
    uint32_t spacing;  // g
    uint32_t classes[2];  // phase classes held: p0 mod g and -p0 mod g
    uint32_t per_class;   // rows per class: phases c, c + g, ... up to Q
    uint32_t valid;
};

inline constexpr uint32_t kPhaseRowsHeaderBytes = 64;
static_assert(sizeof(PhaseRowsHeader) <= kPhaseRowsHeaderBytes);

// Working-buffer size the instance was given (what Zelvor_GetBufferSize
// reports), less 8 bytes: the multichannel wrapper may start an instance up
// to 4 bytes into its slot to align it.
inline unsigned char *spare_area_end(Zelvor_Instance *inst) {
    const bool stereo = history_is_stereo(inst);
    return reinterpret_cast<unsigned char *>(inst) + instance_buffer_bytes(inst->pcm_format, stereo) - 8;
}

inline PhaseRowsHeader *phase_rows_header(Zelvor_Instance *inst) {
    const uintptr_t after = reinterpret_cast<uintptr_t>(inst->history) +
                            uintptr_t{kFastHistoryFrames} * history_frame_bytes(inst);
    return reinterpret_cast<PhaseRowsHeader *>((after + 15) & ~uintptr_t{15});
}

inline void invalidate_phase_rows(Zelvor_Instance *inst) {
    std::memset(phase_rows_header(inst), 0, sizeof(PhaseRowsHeader));
}

// Taps a row's tail may hold (one vector group of four).
inline constexpr uint32_t kTailTaps = 4;

// The phase classes a stream's rows are kept for: g = gcd(Q, |step|), the
// class c0 of the current phase and c1 of its mirror, and the rows of each.
struct PhaseClasses {
    uint32_t spacing;
    uint32_t c0, c1;
    uint32_t blocks;     // 1 when c0 and c1 are the same class, else 2
    uint32_t per_class;  // phases c, c + g, ... up to Q

    PhaseClasses(uint32_t phases, int32_t step, uint32_t p)
        : spacing(std::gcd(phases, step < 0 ? static_cast<uint32_t>(-int64_t{step})
                                            : static_cast<uint32_t>(step))),
          c0(p % spacing),
          c1((spacing - c0) % spacing),
          blocks(c0 == c1 ? 1 : 2),
          per_class(phases / spacing + 1) {}

    uint64_t rows() const { return uint64_t{blocks} * per_class; }
};

// Row lookup for one kernel call.
class PhaseRows {
public:
    // Valid rows for the fields and phase p, built on first use; none when
    // they do not fit. Rows are `padded` long (zero beyond the taps) where
    // that fits, else exactly the taps long, else (with tail_room, the int16
    // values a caller's buffer for the tails holds) T - t long, t the
    // fewest taps that make them fit.
    PhaseRows(Zelvor_Instance *inst, const TableTaps &t, int32_t step, int32_t p, uint32_t padded,
              uint32_t tail_room = 0)
        : t_(t) {
        if (t.phases == 0 || p < 0 || static_cast<uint32_t>(p) > t.phases) return;
        const PhaseClasses pc(t.phases, step, static_cast<uint32_t>(p));
        PhaseRowsHeader *h = phase_rows_header(inst);
        int16_t *rows = reinterpret_cast<int16_t *>(reinterpret_cast<unsigned char *>(h) +
                                                    kPhaseRowsHeaderBytes);
        // Lengths in the order tried; 0: none.
        uint32_t lengths[2 + kTailTaps] = {padded, t.taps};
        if (pc.rows() * kTailTaps <= tail_room) {
            for (uint32_t tail = 1; tail <= kTailTaps && tail < t.taps; ++tail) {
                lengths[1 + tail] = t.taps - tail;
            }
        }
        uint32_t row_len = held_length(*h, step, pc, lengths);
        if (row_len == 0) {
            row_len = fitting_length(inst, rows, pc, lengths);
            if (row_len == 0) {
                h->valid = 0;
                return;
            }
            fill_rows(rows, pc, row_len);
            record(*h, step, pc, row_len);
        }
        rows_ = rows;
        spacing_ = pc.spacing;
        reciprocal_ = ((uint64_t{1} << 32) + pc.spacing - 1) / pc.spacing;
        class0_ = pc.c0;
        per_class_ = pc.per_class;
        row_len_ = row_len;
        blocks_ = pc.blocks;
    }

    // Length of the rows in use; 0 when there are none.
    uint32_t row_len() const { return row_len_; }
    // Whole rows: every tap of a phase in its row.
    bool usable() const { return rows_ != nullptr && row_len_ >= t_.taps; }
    // Rows of the first taps, their tails to be built by build_tails().
    bool split() const { return rows_ != nullptr && row_len_ < t_.taps; }

    // Row of phase `phase` (0 ... Q, in one of the two classes held).
    const int16_t *row(uint32_t phase) const { return rows_ + index(phase) * row_len_; }

    // The tails of every row into buf (tail_room values): per row, the taps
    // row_len() ... row_len() + 3, zero from T on. Sum (a sum routine) gives
    // tails_step<G>(src, Q, tail, dst): the tails of kTailStepRows rows of
    // phases G apart, the first one's taps at src + kQ.
    template <class Sum>
    void build_tails(int16_t *buf) const {
        const uint32_t q = t_.phases;
        const uint32_t tail = t_.taps - row_len_;
        const uint32_t classes[2] = {class0_, (spacing_ - class0_) % spacing_};
        for (uint32_t b = 0; b < blocks_; ++b) {
            const uint32_t c = classes[b];
            const int16_t *src = t_.coef + c + uint64_t{row_len_} * q;
            int16_t *dst = buf + uint64_t{b} * per_class_ * kTailTaps;
            // Rows of phases up to Q (the rest zero); vector steps while
            // their loads stay below the last entry, coef[T Q].
            const uint32_t valid = (q - c) / spacing_ + 1;
            uint32_t j = 0;
            constexpr uint32_t S = Sum::kTailStepRows;
            auto vector = [&](auto g) {
                for (; c + g * (j + S) <= q + 1; j += S) {
                    Sum::template tails_step<decltype(g)::value>(src + g * j, q, tail,
                                                                 dst + j * kTailTaps);
                }
            };
            if (spacing_ == 1) vector(std::integral_constant<uint32_t, 1>{});
            if (spacing_ == 2) vector(std::integral_constant<uint32_t, 2>{});
            for (; j < per_class_; ++j) {
                for (uint32_t i = 0; i < kTailTaps; ++i) {
                    dst[j * kTailTaps + i] = j < valid && i < tail
                                                 ? src[uint64_t{j} * spacing_ + uint64_t{i} * q]
                                                 : int16_t{0};
                }
            }
        }
    }
    // Tail of phase `phase` in the buffer of build_tails().
    const int16_t *tail(const int16_t *buf, uint32_t phase) const {
        return buf + index(phase) * kTailTaps;
    }

    // The phases held are spaced by this (g).
    uint32_t spacing() const { return spacing_; }

    // How far a row (or, given kTailTaps, a tail) pointer moves when its
    // phase moves by delta (a multiple of the spacing; the row stays in its
    // class).
    int64_t offset(int32_t delta) const { return offset(delta, row_len_); }
    int64_t offset(int32_t delta, uint32_t len) const {
        return int64_t{delta} / static_cast<int32_t>(spacing_) * len;
    }

private:
    // The first of the lengths the area already holds rows of, for these
    // fields and classes; 0 if none.
    template <std::size_t N>
    uint32_t held_length(const PhaseRowsHeader &h, int32_t step, const PhaseClasses &pc,
                         const uint32_t (&lengths)[N]) const {
        for (const uint32_t len : lengths) {
            if (len == 0) continue;
            if (h.valid == 1 && h.coef == t_.coef && h.phases == t_.phases && h.taps == t_.taps &&
                h.step == step && h.row_len == len && h.classes[0] == pc.c0 &&
                h.classes[1] == pc.c1) {
                return len;
            }
        }
        return 0;
    }

    // The first of the lengths whose rows fit in the area; 0 if none.
    template <std::size_t N>
    static uint32_t fitting_length(Zelvor_Instance *inst, const int16_t *rows,
                                   const PhaseClasses &pc, const uint32_t (&lengths)[N]) {
        for (const uint32_t len : lengths) {
            if (len == 0) continue;
            // Rows of a length not a multiple of 8 keep 16 bytes readable
            // after the last: vector loads of its last group of eight.
            const uint64_t bytes = pc.rows() * len * sizeof(int16_t) + (len % 8 != 0 ? 16 : 0);
            if (reinterpret_cast<const unsigned char *>(rows) + bytes <= spare_area_end(inst)) {
                return len;
            }
        }
        return 0;
    }

    // Every row of the classes, row_len long: its taps, then zeros; phases
    // beyond Q all zero.
    void fill_rows(int16_t *rows, const PhaseClasses &pc, uint32_t row_len) const {
        const uint32_t classes[2] = {pc.c0, pc.c1};
        for (uint32_t b = 0; b < pc.blocks; ++b) {
            for (uint32_t j = 0; j < pc.per_class; ++j) {
                const uint32_t phase = classes[b] + j * pc.spacing;
                int16_t *row = rows + (uint64_t{b} * pc.per_class + j) * row_len;
                if (phase > t_.phases) {
                    std::memset(row, 0, row_len * sizeof(int16_t));
                    continue;
                }
                const uint32_t kept = row_len < t_.taps ? row_len : t_.taps;
                for (uint32_t k = 0; k < kept; ++k) row[k] = t_.coef[phase + k * t_.phases];
                for (uint32_t k = kept; k < row_len; ++k) row[k] = 0;
            }
        }
    }

    // What the rows were built for. Field by field over a zeroed header: a
    // struct assignment may copy undefined padding into the caller's
    // buffer, and the same calls must leave the same bytes there.
    void record(PhaseRowsHeader &h, int32_t step, const PhaseClasses &pc,
                uint32_t row_len) const {
        std::memset(&h, 0, sizeof h);
        h.coef = t_.coef;
        h.phases = t_.phases;
        h.taps = t_.taps;
        h.step = step;
        h.row_len = row_len;
        h.spacing = pc.spacing;
        h.classes[0] = pc.c0;
        h.classes[1] = pc.c1;
        h.per_class = pc.per_class;
        h.valid = 1;
    }

    // Where the row of a phase lies among the rows, counted in rows.
    uint64_t index(uint32_t phase) const {
        // A step prime to Q: one class, rows in phase order.
        if (spacing_ == 1) return phase;
        // Phases stay below 2^16, where the rounded-up reciprocal divides exactly.
        const uint32_t j = static_cast<uint32_t>((phase * reciprocal_) >> 32);
        const uint32_t block = phase - j * spacing_ == class0_ ? 0 : 1;
        return uint64_t{block} * per_class_ + j;
    }

    TableTaps t_;
    const int16_t *rows_ = nullptr;
    uint32_t spacing_ = 1;
    uint64_t reciprocal_ = 0;
    uint32_t class0_ = 0;
    uint32_t per_class_ = 0;
    uint32_t row_len_ = 0;
    uint32_t blocks_ = 1;
};

}  // namespace roduvivir
