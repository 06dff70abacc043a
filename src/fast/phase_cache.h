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
// of -p0. The rows are only a copy: when they do not fit, or the phase lies
// outside them, the kernels gather the frame's coefficients instead, with the
// same result.
#pragma once

#include <cstdint>
#include <cstring>

#include "fast/table_kernel.h"
#include "interface/instance_layout.h"
#include "roduvivir32.h"

namespace roduvivir {

struct PhaseRowsHeader {
    const int16_t *coef;  // the fields the rows were gathered for
    uint32_t phases;
    uint32_t taps;
    int32_t step;
    uint32_t row_len;  // int16 values per row (taps, padded)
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
    const uint32_t size = inst->pcm_format == 0 ? (stereo ? 21652u : 19600u)
                                                : (stereo ? 43168u : 39064u);
    return reinterpret_cast<unsigned char *>(inst) + size - 8;
}

inline PhaseRowsHeader *phase_rows_header(Zelvor_Instance *inst) {
    const uintptr_t after = reinterpret_cast<uintptr_t>(inst->history) +
                            uintptr_t{kFastHistoryFrames} * history_frame_bytes(inst);
    return reinterpret_cast<PhaseRowsHeader *>((after + 15) & ~uintptr_t{15});
}

inline void invalidate_phase_rows(Zelvor_Instance *inst) {
    std::memset(phase_rows_header(inst), 0, sizeof(PhaseRowsHeader));
}

inline uint32_t gcd_u32(uint32_t a, uint32_t b) {
    while (b != 0) {
        const uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Row lookup for one kernel call.
class PhaseRows {
public:
    // Valid rows for the fields and phase p, built on first use; none when
    // they do not fit. Rows are `padded` long (zero beyond the taps) where
    // that fits, else exactly the taps long.
    PhaseRows(Zelvor_Instance *inst, const TableTaps &t, int32_t step, int32_t p,
              uint32_t padded) {
        if (t.phases == 0 || p < 0 || static_cast<uint32_t>(p) > t.phases) return;
        const uint32_t magnitude =
            step < 0 ? static_cast<uint32_t>(-int64_t{step}) : static_cast<uint32_t>(step);
        const uint32_t g = gcd_u32(t.phases, magnitude);
        const uint32_t c0 = static_cast<uint32_t>(p) % g;
        const uint32_t c1 = (g - c0) % g;
        PhaseRowsHeader *h = phase_rows_header(inst);
        int16_t *rows = reinterpret_cast<int16_t *>(reinterpret_cast<unsigned char *>(h) +
                                                    kPhaseRowsHeaderBytes);
        const uint32_t lengths[2] = {padded, t.taps};
        uint32_t row_len = 0;
        for (const uint32_t len : lengths) {
            if (h->valid == 1 && h->coef == t.coef && h->phases == t.phases && h->taps == t.taps &&
                h->step == step && h->row_len == len && h->classes[0] == c0 &&
                h->classes[1] == c1) {
                row_len = len;
                break;
            }
        }
        if (row_len == 0) {
            const uint32_t per_class = t.phases / g + 1;
            const uint32_t blocks = c0 == c1 ? 1 : 2;
            for (const uint32_t len : lengths) {
                // Rows of a length not a multiple of 8 keep 16 bytes readable
                // after the last: vector loads of its last group of eight.
                const uint64_t bytes = uint64_t{blocks} * per_class * len * sizeof(int16_t) +
                                       (len % 8 != 0 ? 16 : 0);
                if (reinterpret_cast<unsigned char *>(rows) + bytes <= spare_area_end(inst)) {
                    row_len = len;
                    break;
                }
            }
            if (row_len == 0) {
                h->valid = 0;
                return;
            }
            const uint32_t classes[2] = {c0, c1};
            for (uint32_t b = 0; b < blocks; ++b) {
                for (uint32_t j = 0; j < per_class; ++j) {
                    const uint32_t phase = classes[b] + j * g;
                    int16_t *row = rows + (uint64_t{b} * per_class + j) * row_len;
                    if (phase > t.phases) {
                        std::memset(row, 0, row_len * sizeof(int16_t));
                        continue;
                    }
                    for (uint32_t k = 0; k < t.taps; ++k) row[k] = t.coef[phase + k * t.phases];
                    for (uint32_t k = t.taps; k < row_len; ++k) row[k] = 0;
                }
            }
            // Field by field over a zeroed header: a struct assignment may copy
            // undefined padding into the caller's buffer, and the same calls
            // must leave the same bytes there.
            std::memset(h, 0, sizeof *h);
            h->coef = t.coef;
            h->phases = t.phases;
            h->taps = t.taps;
            h->step = step;
            h->row_len = row_len;
            h->spacing = g;
            h->classes[0] = c0;
            h->classes[1] = c1;
            h->per_class = per_class;
            h->valid = 1;
        }
        rows_ = rows;
        spacing_ = g;
        reciprocal_ = ((uint64_t{1} << 32) + g - 1) / g;
        class0_ = c0;
        per_class_ = h->per_class;
        row_len_ = row_len;
    }

    // Length of the rows in use; 0 when there are none.
    uint32_t row_len() const { return row_len_; }
    bool usable() const { return rows_ != nullptr; }

    // Row of phase `phase` (0 ... Q, in one of the two classes held).
    const int16_t *row(uint32_t phase) const {
        // A step prime to Q: one class, rows in phase order.
        if (spacing_ == 1) return rows_ + uint64_t{phase} * row_len_;
        // Phases stay below 2^16, where the rounded-up reciprocal divides exactly.
        const uint32_t j = static_cast<uint32_t>((phase * reciprocal_) >> 32);
        const uint32_t block = phase - j * spacing_ == class0_ ? 0 : 1;
        return rows_ + (uint64_t{block} * per_class_ + j) * row_len_;
    }

    // The phases held are spaced by this (g).
    uint32_t spacing() const { return spacing_; }

    // How far a row pointer moves when its phase moves by delta (a multiple
    // of the spacing; the row stays in its class).
    int64_t offset(int32_t delta) const {
        return int64_t{delta} / static_cast<int32_t>(spacing_) * row_len_;
    }

private:
    const int16_t *rows_ = nullptr;
    uint32_t spacing_ = 1;
    uint64_t reciprocal_ = 0;
    uint32_t class0_ = 0;
    uint32_t per_class_ = 0;
    uint32_t row_len_ = 0;
};

}  // namespace roduvivir
