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
// Columns come in groups of eight, the last one of four where four more
// columns cover the taps; each group is a block of rows: full group g, row a
// is at entry (g * A + a) * 8 (a last half group's rows are four entries), so
// the three rows a frame reads are one load. Scales below kStrideMinScale
// (ratios above 8, whose tables would want more room), and calls too short
// to pay for laying a table out, keep the gathering pair filter.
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
#include "kernel/arm/neon_lanes.h"
#include "kernel/channel_layout.h"
#include "kernel/sample_width.h"
#include "kernel/unrolled.h"

namespace roduvivir {

// The farthest a wing reaches, in 1/128 of an entry: the left wing's limit.
inline constexpr uint32_t kWingReach = kHalfFilterPoints << 7;

// The table's shape for a scale: columns (the most taps a wing can have)
// rounded up to four, as full groups of eight and at most one of four; rows
// for start entries up to scale >> 7 and two more for the points after them.
struct StrideShape {
    uint32_t columns, full, half, rows;
    constexpr explicit StrideShape(uint32_t scale)
        : columns((kWingReach + scale - 1) / scale),
          full((columns + 3) / 4 / 2),
          half((columns + 3) / 4 % 2),
          rows((scale >> 7) + 3) {}
    constexpr uint32_t groups() const { return full + half; }
    constexpr uint32_t entries() const { return (8 * full + 4 * half) * rows; }
};

// Full groups whose every tap stays below the right wing's limit from any
// start (a start is at most one scale); later groups are masked.
constexpr uint32_t unmasked_groups(uint32_t scale) {
    uint32_t g = 0;
    while (g < StrideShape(scale).full && (8 * g + 8) * uint64_t{scale} < ((kHalfFilterPoints - 1) << 7)) ++g;
    return g;
}

// The table's room: every scale from 4096 up (input/output ratios to 8).
inline constexpr uint32_t kStrideMinScale = 4096;
constexpr uint32_t largest_stride_table() {
    uint32_t most = 0;
    for (uint32_t s = kStrideMinScale; s < 32768; ++s) {
        most = StrideShape(s).entries() > most ? StrideShape(s).entries() : most;
    }
    return most;
}
inline constexpr uint32_t kStrideTableEntries = largest_stride_table();
inline constexpr uint32_t kStrideMaxGroups = StrideShape(kStrideMinScale).groups();

// A call shorter than this gathers: laying the table out costs about what
// gathering a few dozen frames does.
inline constexpr uint32_t kStrideMinFrames = 24;

// The table and what a frame needs of the call's scale.
struct NeonStrideTable {
    uint32_t scale;
    StrideShape shape;
    uint32_t masked;
    // Per group: m_j << 8 and D_j of its columns (a half group's in the
    // low four lanes).
    int16x8_t fraction8[kStrideMaxGroups];
    int16x8_t entry[kStrideMaxGroups];
    alignas(16) int16_t rows_of[kStrideTableEntries];

    explicit NeonStrideTable(uint32_t s);
};

// A wing's coefficients, a group at a time in tap order, for a wing starting
// at q0 whose first entry not read is limit.
struct NeonStrideWing {
    uint32_t start;     // I
    int16x8_t r8;       // r << 8
    int16x8_t room;     // limit - I: the taps with D_j + e_j below it are read
    NeonStrideWing(uint32_t q0, uint32_t limit)
        : start(q0 >> 7),
          r8(vdupq_n_s16(static_cast<int16_t>((q0 & 127) << 8))),
          room(vdupq_n_s16(static_cast<int16_t>(limit - (q0 >> 7)))) {}

    // Full group g (Lanes 8) or the half group after the full ones (4).
    template <unsigned Lanes, bool Masked>
    [[gnu::always_inline]] auto coefficients(const NeonStrideTable &t, uint32_t g) const {
        const int16_t *rows = t.rows_of + g * t.shape.rows * 8 + start * Lanes;
        auto lanes = [](int16x8_t v) {
            if constexpr (Lanes == 8) {
                return v;
            } else {
                return vget_low_s16(v);
            }
        };
        const auto r = [&] {
            if constexpr (Lanes == 8) {
                return vld1q_s16_x3(rows);
            } else {
                return vld1_s16_x3(rows);
            }
        }();
        const auto u8 = neon::add(lanes(r8), lanes(t.fraction8[g]));
        // u >= 128: the tap's point is in the next row; its fraction is u - 128.
        const auto next = neon::negative(u8);
        const auto fraction = neon::bit_and(u8, lanes(vdupq_n_s16(0x7F00)));
        const auto h = neon::select(next, r.val[1], r.val[0]);
        const auto dh = neon::select(next, neon::sub(r.val[2], r.val[1]), neon::sub(r.val[1], r.val[0]));
        const auto cf = neon::interpolate(h, dh, fraction);
        if constexpr (!Masked) return cf;
        const auto point = neon::sub(lanes(t.entry[g]), next);
        return neon::bit_and(cf, neon::less(point, lanes(room)));
    }
};

// A frame's sums over a group of taps at a time; Backward: the taps' frames
// run down from the last lane's.
template <class W, unsigned HC>
struct NeonStrideSums;

template <unsigned HC>
struct NeonStrideSums<Width16, HC> {
    int32x4_t a[HC];
    NeonStrideSums() {
        for (unsigned ch = 0; ch < HC; ++ch) a[ch] = vdupq_n_s32(0);
    }
    template <bool Backward, class C>
    [[gnu::always_inline]] void add(C cf, const int16_t *s) {
        const C c = Backward ? neon::reverse(cf) : cf;
        if constexpr (std::is_same_v<C, int16x8_t>) {
            if constexpr (HC == 1) {
                a[0] = neon::add_shifted_products(a[0], c, vld1q_s16(s));
            } else {
                const int16x8x2_t lr = vld2q_s16(s);
                a[0] = neon::add_shifted_products(a[0], c, lr.val[0]);
                a[1] = neon::add_shifted_products(a[1], c, lr.val[1]);
            }
        } else if constexpr (HC == 1) {
            a[0] = neon::add_shifted_products(a[0], c, vld1_s16(s));
        } else {
            const int16x4x2_t lr = vld2_s16(s);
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
    template <bool Backward, class C>
    [[gnu::always_inline]] void add(C cf, const int32_t *s) {
        constexpr unsigned kLanes = std::is_same_v<C, int16x8_t> ? 8 : 4;
        // Mono: reversed before widening (the frames run down); stereo picks
        // each frame's coefficient lane, reversed or not.
        const C w = HC == 1 && Backward ? neon::reverse(cf) : cf;
        int32x4_t c[kLanes / 4];
        if constexpr (kLanes == 8) {
            c[0] = vmovl_s16(vget_low_s16(w));
            c[1] = vmovl_high_s16(w);
        } else {
            c[0] = vmovl_s16(w);
        }
        if constexpr (HC == 1) {
            unrolled<kLanes / 4>([&](auto v) { a[v % 2] = neon::add_products(a[v % 2], c[v], vld1q_s32(s + 4 * v)); });
        } else {
            unrolled<kLanes / 2>([&](auto v) {
                const int32x4_t lr = vld1q_s32(s + 4 * v);
                constexpr unsigned t0 = Backward ? kLanes - 1 - 2 * v : 2 * v;
                constexpr unsigned t1 = Backward ? kLanes - 2 - 2 * v : 2 * v + 1;
                a[0] = vmlal_laneq_s32(a[0], vget_low_s32(lr), c[t0 / 4], t0 % 4);
                a[1] = vmlal_high_laneq_s32(a[1], lr, c[t1 / 4], t1 % 4);
            });
        }
    }
    void store(int64x2_t *acc) const { acc[0] = vaddq_s64(a[0], a[1]); }
};

// Full, Half: the table's groups, for the scales whose groups all but the
// last are unmasked (the frame's groups then unroll); Full 0: any scale.
template <unsigned Full, unsigned Half>
struct NeonStrideBlocks {
    static bool serves(const Zelvor_Instance *inst, uint32_t out_frames, uint32_t frames_in) {
        const uint32_t scale = inst->phase_count;
        if (scale < kStrideMinScale || scale >= 32768) return false;
        if constexpr (Full > 0) {
            const StrideShape shape(scale);
            if (shape.full != Full || shape.half != Half) return false;
            if (unmasked_groups(scale) != (Half ? Full : Full - 1)) return false;
        }
        const uint64_t step = static_cast<uint32_t>(inst->phase_step);
        const uint64_t reach = (uint64_t{frames_in} << 15) / (step > 0 ? step : 1);
        return reach >= kStrideMinFrames && out_frames >= kStrideMinFrames;
    }

    template <class W, Layout L>
    struct Frames {
        static constexpr unsigned HC = history_channels<L>;
        // 32-bit stereo sums come out as left, right pairs. One frame per
        // step: a frame holds most of the registers already.
        static constexpr bool kPairs = std::is_same_v<W, Width32> && HC == 2;
        static constexpr unsigned kBlock = 1;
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
            const NeonStrideWing left((f * s) >> 15, kHalfFilterPoints);
            const NeonStrideWing right(((32768 - f) * s) >> 15, kHalfFilterPoints - 1);
            NeonStrideSums<W, HC> sums;
            // Left group g weights frames k - 8 g - lanes ... k - 1 - 8 g, its
            // taps backward; right group g frames k + 8 g on.
            const Sample *x_k = x + uint64_t{k} * HC;
            if constexpr (Full > 0) {
                constexpr unsigned kUnmasked = Half ? Full : Full - 1;
                unrolled<kUnmasked>([&](auto g) { group<8, false>(left, right, x_k, g, sums); });
                if constexpr (Half) {
                    group<4, true>(left, right, x_k, Full, sums);
                } else {
                    group<8, true>(left, right, x_k, Full - 1, sums);
                }
            } else {
                uint32_t g = 0;
                for (; g < table.masked; ++g) group<8, false>(left, right, x_k, g, sums);
                for (; g < table.shape.full; ++g) group<8, true>(left, right, x_k, g, sums);
                if (table.shape.half) group<4, true>(left, right, x_k, g, sums);
            }
            sums.store(acc);
        }

        template <unsigned Lanes, bool Masked>
        [[gnu::always_inline]] void group(const NeonStrideWing &left, const NeonStrideWing &right,
                                          const Sample *x_k, uint32_t g,
                                          NeonStrideSums<W, HC> &sums) const {
            sums.template add<true>(left.coefficients<Lanes, Masked>(table, g), x_k - (8 * g + Lanes) * HC);
            sums.template add<false>(right.coefficients<Lanes, Masked>(table, g), x_k + 8 * g * HC);
        }

        const Sample *x;
        uint32_t step;
        int32_t gain;
        NeonStrideTable table;
    };
};

inline NeonStrideTable::NeonStrideTable(uint32_t s) : scale(s), shape(s), masked(unmasked_groups(s)) {
    // A column's points run from D_j < 4353 over the rows: inside the pair table.
    static_assert(kHalfFilterPoints + StrideShape(32767).rows <= kPairTableIndices);
    const int32_t *pairs = reinterpret_cast<const int32_t *>(kArbPairTable);
    const uint32_t rows = shape.rows;
    // The point after the last: h[4352] + dh[4352].
    const int16_t after = static_cast<int16_t>(kArbPairTable[2 * (kHalfFilterPoints - 1)] +
                                               kArbPairTable[2 * (kHalfFilterPoints - 1) + 1]);
    for (uint32_t g = 0; g < shape.groups(); ++g) {
        const uint32_t lanes = g < shape.full ? 8 : 4;
        alignas(16) int16_t m8[8] = {}, d[8] = {};
        const int16_t *source[8];
        for (uint32_t t = 0; t < 8; ++t) {
            const uint32_t j = 8 * g + t;
            const uint64_t q = uint64_t{j} * s;
            if (t < lanes) {
                m8[t] = static_cast<int16_t>((q & 127) << 8);
                d[t] = static_cast<int16_t>(q >> 7);
            }
            // Columns past the last tap are never read unmasked: any points do.
            source[t] = reinterpret_cast<const int16_t *>(pairs + (j < shape.columns ? q >> 7 : 0));
        }
        fraction8[g] = vld1q_s16(m8);
        entry[g] = vld1q_s16(d);
        // Eight rows at a time (the last eight overlapping the ones before):
        // eight points of each column, transposed into rows.
        int16_t *block = rows_of + g * rows * 8;
        auto lay_out = [lanes](const int16_t *const *from, int16_t *to) {
            int16x8_t v[8];
            unrolled<8>([&](auto t) { v[t] = vld2q_s16(from[t]).val[0]; });
            neon::transpose8x8(v);
            if (lanes == 8) {
                unrolled<8>([&](auto i) { vst1q_s16(to + 8 * i, v[i]); });
            } else {
                unrolled<8>([&](auto i) { vst1_s16(to + 4 * i, vget_low_s16(v[i])); });
            }
        };
        const int16_t *from[8];
        unrolled<8>([&](auto t) { from[t] = source[t]; });
        for (uint32_t a0 = 0; a0 + 8 < rows; a0 += 8) {
            lay_out(from, block + a0 * lanes);
            unrolled<8>([&](auto t) { from[t] += 16; });
        }
        unrolled<8>([&](auto t) { from[t] = source[t] + 2 * (rows - 8); });
        lay_out(from, block + (rows - 8) * lanes);
        for (uint32_t t = 0; t < lanes && 8 * g + t < shape.columns; ++t) {
            const uint32_t last = kHalfFilterPoints - static_cast<uint32_t>(d[t]);
            if (static_cast<uint32_t>(d[t]) <= kHalfFilterPoints && last < rows) block[last * lanes + t] = after;
        }
    }
}

}  // namespace roduvivir
