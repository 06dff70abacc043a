// NEON output frames of the downsampling arbitrary-ratio kernels (cut-off
// scales below 32768), from a table of the derived filter laid out for the
// call's scale.
//
// Tap j of a wing starting at distance q0 reads the derived table at
// q0 + j * scale (in 1/128 of an entry). With q0 = 128 I + r and
// j * scale = 128 D_j + m_j, that is entry I + D_j + e_j with fraction
// u_j - 128 e_j, where u_j = r + m_j and e_j = (u_j >= 128). So for a fixed
// start entry I the taps read the points I + D_j and I + D_j + 1 (and the
// one after it, for the difference): the call lays the points out as rows
// R[a][j] = h[a + D_j], one row per start entry a, and a frame reads rows
// I, I + 1 and I + 2 ascending instead of gathering every tap. Per tap it
// then picks the row by e_j and forms h + ((fraction * dh) >> 7) with dh the
// difference of neighbouring rows, exactly the derived table's h and dh:
// h[4352 + 1] is laid out as h[4352] + dh[4352], and every tap at or past a
// wing's limit (4353 on the left, 4352 on the right) is masked to zero.
//
// Columns come in groups of eight, each group a block of rows: group g, row
// a is at entry (g * A + a) * 8, so the three rows a frame reads are one
// 48-byte load. Tables that would not fit kStrideTableEntries, and calls too
// short to pay for laying one out, keep the gathering pair filter.
// Products as in the inner filters: 16-bit samples, 32-bit products each
// shifted by 8; 32-bit samples, 64-bit products.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <type_traits>

#include "arb/arb_kernel.h"
#include "arb/arb_vector_tables.h"
#include "arb/arm/arb_finish_neon.h"
#include "arb/derived_table.h"
#include "interface/arm/neon_lanes.h"
#include "interface/channel_layout.h"
#include "interface/sample_width.h"
#include "interface/unrolled.h"

namespace roduvivir {

// The farthest a wing reaches, in 1/128 of an entry: the left wing's limit.
inline constexpr uint32_t kWingReach = kHalfFilterPoints << 7;

// Columns (the most taps a wing can have) and rows of the table for a scale.
constexpr uint32_t stride_columns(uint32_t scale) { return (kWingReach + scale - 1) / scale; }
constexpr uint32_t stride_groups(uint32_t scale) { return (stride_columns(scale) + 7) / 8; }
// Start entries run to scale >> 7; two rows more for the points after them.
constexpr uint32_t stride_rows(uint32_t scale) { return (scale >> 7) + 3; }
constexpr uint32_t stride_entries(uint32_t scale) {
    return stride_groups(scale) * 8 * stride_rows(scale);
}

// The table's room: every scale from 4096 up (input/output ratios to 8).
inline constexpr uint32_t kStrideMinScale = 4096;
constexpr uint32_t largest_stride_table() {
    uint32_t most = 0;
    for (uint32_t s = kStrideMinScale; s < 32768; ++s) {
        most = stride_entries(s) > most ? stride_entries(s) : most;
    }
    return most;
}
inline constexpr uint32_t kStrideTableEntries = largest_stride_table();
inline constexpr uint32_t kStrideMaxGroups = stride_groups(kStrideMinScale);

// A call shorter than this gathers: laying the table out costs about what
// gathering a few dozen frames does.
inline constexpr uint32_t kStrideMinFrames = 24;

// A frame's sums over eight taps at a time; Backward: the taps' frames run
// down from the last lane's.
template <class W, unsigned HC>
struct NeonStrideSums;

template <unsigned HC>
struct NeonStrideSums<Width16, HC> {
    int32x4_t a[HC];
    NeonStrideSums() {
        for (unsigned ch = 0; ch < HC; ++ch) a[ch] = vdupq_n_s32(0);
    }
    template <bool Backward>
    [[gnu::always_inline]] void add(int16x8_t cf, const int16_t *s) {
        const int16x8_t c = Backward ? neon::reverse(cf) : cf;
        if constexpr (HC == 1) {
            a[0] = neon::add_shifted_products(a[0], c, vld1q_s16(s));
        } else {
            const int16x8x2_t lr = vld2q_s16(s);
            a[0] = neon::add_shifted_products(a[0], c, lr.val[0]);
            a[1] = neon::add_shifted_products(a[1], c, lr.val[1]);
        }
    }
    void store(int32x4_t *acc) const {
        for (unsigned ch = 0; ch < HC; ++ch) acc[ch] = a[ch];
    }
};

// 32-bit: two accumulators; stereo multiplies each frame's two samples by
// its tap's coefficient lane, so that the sums come out as a left, right pair.
template <unsigned HC>
struct NeonStrideSums<Width32, HC> {
    int64x2_t a[2] = {vdupq_n_s64(0), vdupq_n_s64(0)};
    template <bool Backward>
    [[gnu::always_inline]] void add(int16x8_t cf, const int32_t *s) {
        if constexpr (HC == 1) {
            const int16x8_t c = Backward ? neon::reverse(cf) : cf;
            a[0] = neon::add_products(a[0], vmovl_s16(vget_low_s16(c)), vld1q_s32(s));
            a[1] = neon::add_products(a[1], vmovl_high_s16(c), vld1q_s32(s + 4));
        } else {
            const int32x4_t c[2] = {vmovl_s16(vget_low_s16(cf)), vmovl_high_s16(cf)};
            unrolled<4>([&](auto v) {
                const int32x4_t lr = vld1q_s32(s + 4 * v);
                constexpr unsigned t0 = Backward ? 7 - 2 * v : 2 * v;
                constexpr unsigned t1 = Backward ? 6 - 2 * v : 2 * v + 1;
                a[0] = vmlal_laneq_s32(a[0], vget_low_s32(lr), c[t0 / 4], t0 % 4);
                a[1] = vmlal_high_laneq_s32(a[1], lr, c[t1 / 4], t1 % 4);
            });
        }
    }
    void store(int64x2_t *acc) const { acc[0] = vaddq_s64(a[0], a[1]); }
};

// The table and what a frame needs of the call's scale.
struct NeonStrideTable {
    uint32_t scale, rows, groups;
    // Groups from `masked` on may reach a wing's limit.
    uint32_t masked;
    // Per group: m_j << 8 and D_j of its eight columns.
    int16x8_t fraction8[kStrideMaxGroups];
    int16x8_t entry[kStrideMaxGroups];
    alignas(16) int16_t rows_of[kStrideTableEntries];

    explicit NeonStrideTable(uint32_t s);

    // Groups whose every tap stays below the right wing's limit from any
    // start (a start is at most one scale).
    static constexpr uint32_t unmasked_groups(uint32_t s) {
        uint32_t g = 0;
        while (g < stride_groups(s) && (8 * g + 8) * uint64_t{s} < ((kHalfFilterPoints - 1) << 7)) ++g;
        return g;
    }
};

// One wing's coefficients for group g, in tap order, for a wing starting at
// q0 whose first entry not read is limit.
struct NeonStrideWing {
    const int16_t *row;  // group 0's row I
    int16x8_t r8;        // r << 8
    int16x8_t room;      // limit - I: the taps with D_j + e_j below it are read
    NeonStrideWing(const NeonStrideTable &t, uint32_t q0, uint32_t limit)
        : row(t.rows_of + (q0 >> 7) * 8),
          r8(vdupq_n_s16(static_cast<int16_t>((q0 & 127) << 8))),
          room(vdupq_n_s16(static_cast<int16_t>(limit - (q0 >> 7)))) {}

    template <bool Masked>
    [[gnu::always_inline]] int16x8_t coefficients(const NeonStrideTable &t, uint32_t g) const {
        const int16x8x3_t r = vld1q_s16_x3(row + g * t.rows * 8);
        const int16x8_t u8 = vaddq_s16(r8, t.fraction8[g]);
        // u >= 128: the tap's point is in the next row; its fraction is u - 128.
        const uint16x8_t next = vcltzq_s16(u8);
        const int16x8_t fraction = vandq_s16(u8, vdupq_n_s16(0x7F00));
        const int16x8_t h = vbslq_s16(next, r.val[1], r.val[0]);
        const int16x8_t dh = vbslq_s16(next, vsubq_s16(r.val[2], r.val[1]), vsubq_s16(r.val[1], r.val[0]));
        const int16x8_t cf = neon::interpolate(h, dh, fraction);
        if constexpr (!Masked) return cf;
        const int16x8_t point = vsubq_s16(t.entry[g], vreinterpretq_s16_u16(next));
        return vandq_s16(cf, vreinterpretq_s16_u16(vcltq_s16(point, room)));
    }
};

// Groups: the table's group count, for the scales whose groups all but the
// last are unmasked (the frame's groups then unroll); 0 for any scale.
template <unsigned Groups>
struct NeonStrideBlocks {
    static bool serves(const Zelvor_Instance *inst, uint32_t out_frames, uint32_t frames_in) {
        const uint32_t scale = inst->phase_count;
        if (scale < kStrideMinScale || scale >= 32768) return false;
        if (Groups > 0 && (stride_groups(scale) != Groups ||
                           NeonStrideTable::unmasked_groups(scale) != Groups - 1)) {
            return false;
        }
        const uint64_t step = static_cast<uint32_t>(inst->phase_step);
        const uint64_t reach = (uint64_t{frames_in} << 15) / (step > 0 ? step : 1);
        return reach >= kStrideMinFrames && out_frames >= kStrideMinFrames;
    }

    template <class W, Layout L>
    struct Frames {
        static constexpr unsigned HC = history_channels<L>;
        static constexpr bool kPairs = std::is_same_v<W, Width32> && HC == 2;
        static constexpr unsigned kBlock = kPairs ? 1 : 2;
        using Sample = typename W::Sample;
        using Acc = typename NeonArbAcc<W>::Vector;

        explicit Frames(const Zelvor_Instance *inst)
            : x(static_cast<const Sample *>(inst->history)),
              step(static_cast<uint32_t>(inst->phase_step)),
              gain(inst->gain),
              table(inst->phase_count) {}

        template <unsigned N>
        [[gnu::flatten]] Sample *write(ArbCursor &at, Sample *out) const {
            Acc acc[kPairs ? N : N * HC];
            unrolled<N>([&](auto m) {
                frame(at.k, at.f, acc + m * (kPairs ? 1 : HC));
                at.advance(step);
            });
            if constexpr (kPairs) {
                return finish_sums<L, N>(acc, gain, out);
            } else {
                return finish_frames<L, N>(acc, gain, out);
            }
        }

    private:
        [[gnu::always_inline]] void frame(uint32_t k, uint32_t f, Acc *acc) const {
            const uint32_t s = table.scale;
            const NeonStrideWing left(table, (f * s) >> 15, kHalfFilterPoints);
            const NeonStrideWing right(table, ((32768 - f) * s) >> 15, kHalfFilterPoints - 1);
            NeonStrideSums<W, HC> sums;
            // Left group g weights frames k - 8 - 8 g ... k - 1 - 8 g, its taps
            // backward; right group g frames k + 8 g ... k + 8 g + 7.
            const Sample *past = x + (uint64_t{k} - 8) * HC;
            const Sample *ahead = x + uint64_t{k} * HC;
            if constexpr (Groups > 0) {
                unrolled<Groups - 1>([&](auto g) { group<false>(left, right, past, ahead, g, sums); });
                group<true>(left, right, past, ahead, Groups - 1, sums);
            } else {
                uint32_t g = 0;
                for (; g < table.masked; ++g) group<false>(left, right, past, ahead, g, sums);
                for (; g < table.groups; ++g) group<true>(left, right, past, ahead, g, sums);
            }
            sums.store(acc);
        }

        template <bool Masked>
        [[gnu::always_inline]] void group(const NeonStrideWing &left, const NeonStrideWing &right,
                                          const Sample *past, const Sample *ahead, uint32_t g,
                                          NeonStrideSums<W, HC> &sums) const {
            sums.template add<true>(left.coefficients<Masked>(table, g), past - 8 * g * HC);
            sums.template add<false>(right.coefficients<Masked>(table, g), ahead + 8 * g * HC);
        }

        const Sample *x;
        uint32_t step;
        int32_t gain;
        NeonStrideTable table;
    };
};

inline NeonStrideTable::NeonStrideTable(uint32_t s)
    : scale(s), rows(stride_rows(s)), groups(stride_groups(s)), masked(unmasked_groups(s)) {
    const uint32_t columns = stride_columns(s);
    const int32_t *pairs = reinterpret_cast<const int32_t *>(kArbPairTable);
    for (uint32_t g = 0; g < groups; ++g) {
        alignas(16) int16_t m8[8], d[8];
        const int32_t *source[8];
        for (uint32_t t = 0; t < 8; ++t) {
            const uint32_t j = 8 * g + t;
            const uint64_t q = uint64_t{j} * s;
            m8[t] = static_cast<int16_t>((q & 127) << 8);
            d[t] = static_cast<int16_t>(q >> 7);
            // Columns past the last tap are never read unmasked: any points do.
            source[t] = pairs + (j < columns ? q >> 7 : 0);
        }
        fraction8[g] = vld1q_s16(m8);
        entry[g] = vld1q_s16(d);
        // Eight rows at a time (the last eight overlapping the ones before):
        // eight points of each column, transposed into rows.
        int16_t *block = rows_of + g * rows * 8;
        auto lay_out = [](const int16_t *const *from, int16_t *to) {
            int16x8_t v[8];
            unrolled<8>([&](auto t) { v[t] = vld2q_s16(from[t]).val[0]; });
            neon::transpose8x8(v);
            unrolled<8>([&](auto i) { vst1q_s16(to + 8 * i, v[i]); });
        };
        const int16_t *from[8];
        unrolled<8>([&](auto t) { from[t] = reinterpret_cast<const int16_t *>(source[t]); });
        int16_t *to = block;
        for (uint32_t a0 = 0; a0 + 8 < rows; a0 += 8, to += 64) {
            lay_out(from, to);
            unrolled<8>([&](auto t) { from[t] += 16; });
        }
        unrolled<8>([&](auto t) { from[t] = reinterpret_cast<const int16_t *>(source[t] + rows - 8); });
        lay_out(from, block + (rows - 8) * 8);
        // The point after the last: h[4352] + dh[4352].
        for (uint32_t t = 0; t < 8 && 8 * g + t < columns; ++t) {
            const uint32_t last = kHalfFilterPoints - static_cast<uint32_t>(d[t]);
            if (static_cast<uint32_t>(d[t]) <= kHalfFilterPoints && last < rows) {
                block[last * 8 + t] = static_cast<int16_t>(kArbPairTable[2 * (kHalfFilterPoints - 1)] +
                                                            kArbPairTable[2 * (kHalfFilterPoints - 1) + 1]);
            }
        }
    }
}

}  // namespace roduvivir
