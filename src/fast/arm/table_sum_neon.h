// NEON sums for the table kernels (NEON is always present on 64-bit ARM).
// 16-bit: vmull/vmlal form the exact two-product sum of each pair in 32-bit
// lanes, which vsra shifts by 8 as it adds it, as the reference does. 32-bit:
// 64-bit multiply-accumulates of unshifted products, whose sum does not
// depend on the order.
//
// Single frames (sum()) read the history as it lies, split by vld2 and
// reversed per load on the future side. The block form reads it from planes
// copied once per call (fast/history_planes.h): 16-bit stereo split by
// channel, 32-bit stereo frames interleaved, both samples of a frame
// multiplied by one coefficient lane.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "fast/table_gather.h"
#include "fast/table_kernel.h"
#include "kernel/channel_layout.h"
#include "interface/instance_layout.h"
#include "kernel/sample_width.h"

// The sums' helpers inline whatever the compiler's budget: a call per group
// or frame would cost more than the work it does.
#define RODUVIVIR_INLINE __attribute__((always_inline))

namespace roduvivir {

struct NeonTableSum {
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

    // Rows of interleave<W>(): per group of eight taps the past side's eight
    // coefficients, then the future side's (a last group of four zero from
    // its fifth lane on); 32-bit streams get them widened to 32 bits.
    template <class W>
    static constexpr uint32_t kPairedValues = std::is_same_v<W, Width16> ? 2 : 4;

    // The row of interleave<W>() for the rows cp and cf. A last group of four
    // reads eight entries of each: rows hold them (padded, or followed by
    // more).
    template <class W>
    static void interleave(uint32_t, uint32_t taps, const int16_t *cp, const int16_t *cf,
                           int16_t *out) {
        const uint32_t m = round_up(taps, 4);
        const int16x8_t index = {0, 1, 2, 3, 4, 5, 6, 7};
        for (uint32_t k = 0; k < m; k += 8) {
            // Lanes from the taps on zero.
            const int16x8_t keep = vreinterpretq_s16_u16(
                vcltq_s16(index, vdupq_n_s16(static_cast<int16_t>(taps - k < 8 ? taps - k : 8))));
            const int16x8_t a = vandq_s16(vld1q_s16(cp + k), keep);
            const int16x8_t b = vandq_s16(vld1q_s16(cf + k), keep);
            if constexpr (std::is_same_v<W, Width16>) {
                vst1q_s16(out + 2 * k, a);
                vst1q_s16(out + 2 * k + 8, b);
            } else {
                int32_t *wide = reinterpret_cast<int32_t *>(out) + 2 * k;
                vst1q_s32(wide, vmovl_s16(vget_low_s16(a)));
                vst1q_s32(wide + 4, vmovl_high_s16(a));
                vst1q_s32(wide + 8, vmovl_s16(vget_low_s16(b)));
                vst1q_s32(wide + 12, vmovl_high_s16(b));
            }
        }
    }

    // Tails of rows (PhaseRows::build_tails()): eight rows per step, the
    // taps loaded across the rows (every second entry for phases two apart)
    // and stored interleaved.
    static constexpr uint32_t kTailStepRows = 8;
    template <uint32_t G>
    static void tails_step(const int16_t *src, uint32_t q, uint32_t tail, int16_t *dst) {
        int16x8x4_t v;
        for (uint32_t i = 0; i < 4; ++i) {
            if (i >= tail) {
                v.val[i] = vdupq_n_s16(0);
            } else if constexpr (G == 1) {
                v.val[i] = vld1q_s16(src + uint64_t{i} * q);
            } else {
                v.val[i] = vld2q_s16(src + uint64_t{i} * q).val[0];
            }
        }
        vst4q_s16(dst, v);
    }

    // History planes: 16-bit stereo split by channel (two vectors a step),
    // 32-bit stereo frames kept interleaved; four vectors a step.
    template <class S>
    static constexpr bool kSplitStereo = sizeof(S) == 2;
    template <class S, unsigned HC>
    static constexpr uint32_t kStepFrames = (HC == 2 && kSplitStereo<S> ? 32 : 64) / sizeof(S) / HC;

    RODUVIVIR_INLINE static void split_step(const int16_t *src, int16_t *left, int16_t *right) {
        const int16x8x2_t v = vld2q_s16(src);
        vst1q_s16(left, v.val[0]);
        vst1q_s16(right, v.val[1]);
    }
    RODUVIVIR_INLINE static void reverse_split_step(const int16_t *src, int16_t *left,
                                                    int16_t *right) {
        const int16x8x2_t v = vld2q_s16(src);
        vst1q_s16(left, reverse(v.val[0]));
        vst1q_s16(right, reverse(v.val[1]));
    }

    template <unsigned HC, class S>
    RODUVIVIR_INLINE static void reverse_step(const S *src, S *dst) {
        constexpr unsigned per = 16 / sizeof(S);
        decltype(load(src)) v[4];
        load_vectors<4>(src, v);
        for (unsigned i = 0; i < 4; ++i) store(dst + i * per, reverse_frames<HC>(v[3 - i]));
    }

    // One block of B 16-bit frames of layout L written to out, from the
    // cursor's position on (which it moves past them): the pairs of taps
    // k < m from the planes (m a multiple of 4; with Masked only tail_lanes
    // taps of the last group count: the rows end there) and those of the
    // tails where the cursor has them, then the finish.
    template <Layout L, unsigned B, bool Masked, class Len, class Cursor>
    RODUVIVIR_INLINE static int16_t *block(Len m, uint32_t tail_lanes, const TableTaps &t,
                                           Cursor &pos, const int16_t *const *past,
                                           const int16_t *const *future, int16_t *out) {
        constexpr unsigned HC = history_channels<L>;
        static_assert(B * HC == 8);
        Cursor &c = pos;
        if constexpr (Cursor::kPaired && !std::is_same_v<Len, uint32_t>) {
            if (c.stepper.step == 0) return one_phase<L, B>(m, t, c, past, future, out);
        }
        const uint32_t taps = t.taps;
        const int32_t gain = t.gain;
        // Split planes: the right channel's lie N samples after the left one's.
        static_assert(HC == 1 || kSplitStereo<int16_t>);
        const int16_t *const pp = past[0];
        const int16_t *const ff = future[0] + (int64_t{kFastHistoryFrames} - 2 * int64_t{taps});
        const int16x8_t keep = last_group_mask(tail_lanes);
        // Four sums at a time reduced as soon as they are complete: sums of
        // frames 0-3 (mono) or of frames 0-1, left and right, then the rest.
        int32x4_t acc[4], sums[2];
#pragma GCC unroll 8
        for (unsigned i = 0; i < B; ++i) {
            const int16_t *const xp = pp + c.first;
            const int16_t *const xf = ff - c.first;
            int32x4_t *a = acc + i * HC % 4;
            frame16<HC, Masked, Cursor::kPaired>(m, keep, c.row_past, c.row_future, xp, xf, a);
            if constexpr (Cursor::kTails) {
                // Taps tail_at ... tail_at + 3 from the tails (zero from T on).
                const int16x4_t c1 = vld1_s16(c.tail_past);
                const int16x4_t c2 = vld1_s16(c.tail_future);
                for (unsigned ch = 0; ch < HC; ++ch) {
                    const uint32_t at = ch * kFastHistoryFrames + c.tail_at;
                    a[ch] =
                        vsraq_n_s32(a[ch], pairs(vld1_s16(xp + at), vld1_s16(xf + at), c1, c2), 8);
                }
            }
            c.advance();
            if ((i + 1) * HC % 4 == 0) sums[i * HC / 4] = reduce(acc[0], acc[1], acc[2], acc[3]);
        }
        return store<L>(sums[0], sums[1], gain, out);
    }

    // A block of a stream with one phase (integer-ratio downsampling): the
    // rows stay, the frames lie int_step apart. The coefficients of four
    // groups at a time serve every frame of the block, so that they are
    // loaded once a block rather than once a frame.
    template <Layout L, unsigned B, uint32_t M, class Cursor>
    RODUVIVIR_INLINE static int16_t *one_phase(std::integral_constant<uint32_t, M>,
                                               const TableTaps &t, Cursor &c,
                                               const int16_t *const *past,
                                               const int16_t *const *future, int16_t *out) {
        constexpr unsigned HC = history_channels<L>;
        constexpr uint32_t N = kFastHistoryFrames;
        constexpr unsigned G = (M + 7) / 8;
        constexpr bool half = M % 8 != 0;
        constexpr unsigned C = 4;
        const int64_t d = c.stepper.int_step;
        const int16_t *const pp = past[0] + c.first;
        const int16_t *const ff = future[0] + (int64_t{N} - 2 * int64_t{t.taps}) - c.first;
        int32x4_t acc[8];
        each<(G + C - 1) / C>([&](auto chunk) RODUVIVIR_INLINE {
            constexpr unsigned g0 = decltype(chunk)::value * C;
            constexpr unsigned n = G - g0 < C ? G - g0 : C;
            constexpr bool last = g0 + n == G;
            int16x8_t c1[n], c2[n];
            paired_groups<n>(c.row_past + 16 * g0, c1, c2);
            const int16_t *xp = pp + 8 * g0;
            const int16_t *xf = ff + 8 * g0;
            each<B>([&](auto i) RODUVIVIR_INLINE {
                each<HC>([&](auto ch) RODUVIVIR_INLINE {
                    int16x8_t s[n], f[n];
                    load_vectors<n>(xp + ch * N, s);
                    load_vectors<n>(xf + ch * N, f);
                    accumulate16<g0 == 0, last && half, n>(acc[i * HC + ch], s, f, c1, c2);
                    // Each frame's loads after the previous frame's sums, or
                    // the scheduler moves them all ahead and spills.
                    __asm__ volatile("" ::: "memory");
                });
                xp += d;
                xf -= d;
            });
        });
        c.first += B * d;
        return store<L>(reduce(acc[0], acc[1], acc[2], acc[3]),
                        reduce(acc[4], acc[5], acc[6], acc[7]), t.gain, out);
    }

    // The eight sums of a 16-bit block finished and written as frames of L.
    template <Layout L>
    RODUVIVIR_INLINE static int16_t *store(int32x4_t lo, int32x4_t hi, int32_t gain,
                                           int16_t *out) {
        const int16x8_t y = vqmovn_high_s32(vqmovn_s32(finish16(lo, gain)), finish16(hi, gain));
        if constexpr (L == Layout::MonoToStereo) {
            vst2q_s16(out, (int16x8x2_t{{y, y}}));
            return out + 16;
        } else {
            vst1q_s16(out, y);
            return out + 8;
        }
    }

    // The same for 32-bit frames (their rows always padded).
    template <Layout L, unsigned B, bool Masked, class Len, class Cursor>
    RODUVIVIR_INLINE static int32_t *block(Len m, uint32_t, const TableTaps &t, Cursor &pos,
                                           const int32_t *const *past, const int32_t *const *future,
                                           int32_t *out) {
        constexpr unsigned HC = history_channels<L>;
        static_assert(B % 4 == 0 && !Masked && !Cursor::kTails);
        Cursor &c = pos;
        if constexpr (Cursor::kPaired && !std::is_same_v<Len, uint32_t>) {
            if (c.stepper.step == 0) return one_phase<L, B>(m, t, c, past, future, out);
        }
        const uint32_t taps = t.taps;
        const int32_t *const xp0 = past[0];
        const int32_t *const xf0 =
            future[0] + (int64_t{kFastHistoryFrames} - 2 * int64_t{taps}) * HC;
        const int32_t gain = t.gain;
        int64x2_t acc[B];
#pragma GCC unroll 8
        for (unsigned i = 0; i < B; ++i) {
            acc[i] = frame32<HC, Cursor::kPaired>(m, c.row_past, c.row_future, xp0 + c.first * HC,
                                                  xf0 - c.first * HC);
            c.advance();
        }
        for (unsigned i = 0; i < B; i += 4) out = store<L>(acc + i, gain, out);
        return out;
    }

    // As the 16-bit one_phase(), a group at a time for stereo, two for mono.
    template <Layout L, unsigned B, uint32_t M, class Cursor>
    RODUVIVIR_INLINE static int32_t *one_phase(std::integral_constant<uint32_t, M>,
                                               const TableTaps &t, Cursor &c,
                                               const int32_t *const *past,
                                               const int32_t *const *future, int32_t *out) {
        constexpr unsigned HC = history_channels<L>;
        constexpr unsigned G = (M + 7) / 8;
        constexpr bool half = M % 8 != 0;
        constexpr unsigned C = HC == 1 ? 2 : 1;
        const int64_t d = c.stepper.int_step * HC;
        const int32_t *const pp = past[0] + c.first * HC;
        const int32_t *const ff =
            future[0] + (int64_t{kFastHistoryFrames} - 2 * int64_t{t.taps} - c.first) * HC;
        const int32_t *wide = reinterpret_cast<const int32_t *>(c.row_past);
        int64x2_t acc[B];
        each<(G + C - 1) / C>([&](auto chunk) RODUVIVIR_INLINE {
            constexpr unsigned g0 = decltype(chunk)::value * C;
            constexpr unsigned n = G - g0 < C ? G - g0 : C;
            constexpr bool last = g0 + n == G;
            constexpr unsigned q = 2 * n - (last && half ? 1 : 0);  // quads
            int32x4_t a[4], b[4];
            paired_quads<n>(wide + 16 * g0, a, b);
            const int32_t *xp = pp + 8 * HC * g0;
            const int32_t *xf = ff + 8 * HC * g0;
            each<B>([&](auto i) RODUVIVIR_INLINE {
                int32x4_t s[4], f[4];
                load_vectors<q * HC>(xp, s);
                load_vectors<q * HC>(xf, f);
                xp += d;
                xf -= d;
                each<q>([&](auto j) RODUVIVIR_INLINE {
                    constexpr bool first = g0 == 0 && j == 0;
                    acc[i] = products<HC, 0, first>(acc[i], s[j * HC], a[j]);
                    acc[i] = products<HC>(acc[i], f[j * HC], b[j]);
                    if constexpr (HC == 2) {
                        acc[i] = products<HC, 2>(acc[i], s[j * HC + 1], a[j]);
                        acc[i] = products<HC, 2>(acc[i], f[j * HC + 1], b[j]);
                    }
                });
                __asm__ volatile("" ::: "memory");
            });
        });
        c.first += B * c.stepper.int_step;
        for (unsigned i = 0; i < B; i += 4) out = store<L>(acc + i, t.gain, out);
        return out;
    }

    // The four sums of a 32-bit block (mono: each frame's two lanes to add;
    // stereo: each frame's left and right) finished and written.
    template <Layout L>
    RODUVIVIR_INLINE static int32_t *store(const int64x2_t *acc, int32_t gain, int32_t *out) {
        if constexpr (L == Layout::Stereo) {
            vst1q_s32(out, finish32(acc[0], acc[1], gain));
            vst1q_s32(out + 4, finish32(acc[2], acc[3], gain));
            return out + 8;
        } else {
            const int32x4_t y = finish32(vpaddq_s64(acc[0], acc[1]), vpaddq_s64(acc[2], acc[3]), gain);
            if constexpr (L == Layout::MonoToStereo) {
                vst2q_s32(out, (int32x4x2_t{{y, y}}));
                return out + 8;
            } else {
                vst1q_s32(out, y);
                return out + 4;
            }
        }
    }

    // Sums taps k < n (n a multiple of 8) into acc per channel; coefficients
    // at k >= taps are zero. past: the first of the ascending samples; top:
    // the last, read downward.
    template <class W, unsigned HC>
    RODUVIVIR_INLINE static void sum(uint32_t n, uint32_t taps, const int16_t *cp,
                                     const int16_t *cf, const typename W::Sample *past,
                                     const typename W::Sample *top, typename W::Acc *acc) {
        if constexpr (std::is_same_v<W, Width16>) {
            if constexpr (HC == 1) {
                acc[0] = mono16(cp, cf, n, past, top);
            } else {
                stereo16(cp, cf, n, past, top, acc);
            }
        } else {
            // Four taps per step: no need to go past the taps rounded up to 4.
            const uint32_t n4 = n < round_up(taps, 4) ? n : round_up(taps, 4);
            if constexpr (HC == 1) {
                acc[0] = mono32(cp, cf, n4, past, top);
            } else {
                stereo32(cp, cf, n4, past, top, acc);
            }
        }
    }

private:
    static bool unrolled(uint32_t m) {
        return []<uint32_t... Ls>(uint32_t v, std::integer_sequence<uint32_t, Ls...>) {
            return ((v == Ls) || ...);
        }(m, BlockLengths{});
    }

    RODUVIVIR_INLINE static int16x8_t load(const int16_t *p) { return vld1q_s16(p); }
    RODUVIVIR_INLINE static int32x4_t load(const int32_t *p) { return vld1q_s32(p); }
    RODUVIVIR_INLINE static void store(int16_t *p, int16x8_t v) { vst1q_s16(p, v); }
    RODUVIVIR_INLINE static void store(int32_t *p, int32x4_t v) { vst1q_s32(p, v); }

    RODUVIVIR_INLINE static int16x8_t reverse(int16x8_t v) {
        const int16x8_t r = vrev64q_s16(v);
        return vextq_s16(r, r, 4);
    }
    RODUVIVIR_INLINE static int32x4_t reverse(int32x4_t v) {
        const int32x4_t r = vrev64q_s32(v);
        return vextq_s32(r, r, 2);
    }
    RODUVIVIR_INLINE static int64x2_t reverse(int64x2_t v) { return vextq_s64(v, v, 1); }

    // The frames of HC samples of a vector in reverse order.
    template <unsigned HC>
    RODUVIVIR_INLINE static int16x8_t reverse_frames(int16x8_t v) {
        if constexpr (HC == 1) {
            return reverse(v);
        } else {
            return vreinterpretq_s16_s32(reverse(vreinterpretq_s32_s16(v)));
        }
    }
    template <unsigned HC>
    RODUVIVIR_INLINE static int32x4_t reverse_frames(int32x4_t v) {
        if constexpr (HC == 1) {
            return reverse(v);
        } else {
            return vreinterpretq_s32_s64(reverse(vreinterpretq_s64_s32(v)));
        }
    }

    // All ones in the first `lanes` lanes, zero in the rest: the taps that
    // count in the last group of a row without padding (its length modulo
    // 8, whether that group is of eight or of four).
    RODUVIVIR_INLINE static int16x8_t last_group_mask(uint32_t lanes) {
        const int16x8_t index = {0, 1, 2, 3, 4, 5, 6, 7};
        return vreinterpretq_s16_u16(vcltq_s16(index, vdupq_n_s16(static_cast<int16_t>(lanes))));
    }

    // The pairs s c1 + f c2 of four lanes, exact in 32 bits.
    RODUVIVIR_INLINE static int32x4_t pairs(int16x4_t s, int16x4_t f, int16x4_t c1, int16x4_t c2) {
        return vmlal_s16(vmull_s16(s, c1), f, c2);
    }
    // acc + each of the pairs of eight lanes shifted by 8.
    RODUVIVIR_INLINE static int32x4_t pairs8(int32x4_t acc, int16x8_t s, int16x8_t f, int16x8_t c1,
                                             int16x8_t c2) {
        acc = vsraq_n_s32(
            acc, pairs(vget_low_s16(s), vget_low_s16(f), vget_low_s16(c1), vget_low_s16(c2)), 8);
        return vsraq_n_s32(acc, vmlal_high_s16(vmull_high_s16(s, c1), f, c2), 8);
    }

    // v[0 ... G) = G vectors from p, in loads of up to four registers.
    template <unsigned G, class V, class S>
    RODUVIVIR_INLINE static void load_vectors(const S *p, V *v) {
        constexpr unsigned per = 16 / sizeof(S);
        each<(G + 3) / 4>([&](auto i) RODUVIVIR_INLINE {
            constexpr unsigned g = decltype(i)::value * 4;
            constexpr unsigned n = G - g < 4 ? G - g : 4;
            if constexpr (n == 1) {
                v[g] = load(p + g * per);
            } else {
                const auto t = load_multiple<n>(p + g * per);
                each<n>([&](auto j) RODUVIVIR_INLINE { v[g + j] = t.val[j]; });
            }
        });
    }
    // One load of n (2 to 4) vectors.
    template <unsigned n>
    RODUVIVIR_INLINE static auto load_multiple(const int16_t *p) {
        if constexpr (n == 4) {
            return vld1q_s16_x4(p);
        } else if constexpr (n == 3) {
            return vld1q_s16_x3(p);
        } else {
            return vld1q_s16_x2(p);
        }
    }
    template <unsigned n>
    RODUVIVIR_INLINE static auto load_multiple(const int32_t *p) {
        if constexpr (n == 4) {
            return vld1q_s32_x4(p);
        } else if constexpr (n == 3) {
            return vld1q_s32_x3(p);
        } else {
            return vld1q_s32_x2(p);
        }
    }

    // f(integral_constant<unsigned, i>) for i = 0 ... N - 1, unrolled.
    template <unsigned N, class F>
    RODUVIVIR_INLINE static void each(F &&f) {
        [&]<unsigned... I>(std::integer_sequence<unsigned, I...>) RODUVIVIR_INLINE {
            (f(std::integral_constant<unsigned, I>{}), ...);
        }(std::make_integer_sequence<unsigned, N>{});
    }

    // The lanes of one 16-bit frame's sum per channel (acc[ch]) over taps
    // k < m: groups of eight, and a last group of four where m is not a
    // multiple of 8; with Masked the last group's coefficients are ANDed
    // with keep. xp: the past side's first sample, ascending; xf: the
    // reversed future side's; the right channel's N samples on. A constant
    // m: unrolled, loading four groups at a time (the registers hold their
    // samples and coefficients).
    template <unsigned HC, bool Masked, bool Paired, uint32_t M>
    RODUVIVIR_INLINE static void frame16(std::integral_constant<uint32_t, M>, int16x8_t keep,
                                         const int16_t *cp, const int16_t *cf, const int16_t *xp,
                                         const int16_t *xf, int32x4_t *acc) {
        constexpr unsigned G = (M + 7) / 8;  // groups, the last one maybe a half
        constexpr bool half = M % 8 != 0;
        constexpr unsigned C = 4;
        each<(G + C - 1) / C>([&](auto chunk) RODUVIVIR_INLINE {
            constexpr unsigned g0 = decltype(chunk)::value * C;
            constexpr unsigned n = G - g0 < C ? G - g0 : C;
            constexpr bool last = g0 + n == G;
            int16x8_t c1[n], c2[n];
            if constexpr (Paired) {
                paired_groups<n>(cp + 16 * g0, c1, c2);
            } else {
                load_vectors<n>(cp + 8 * g0, c1);
                load_vectors<n>(cf + 8 * g0, c2);
                if constexpr (Masked && last) {
                    c1[n - 1] = vandq_s16(c1[n - 1], keep);
                    c2[n - 1] = vandq_s16(c2[n - 1], keep);
                }
            }
            each<HC>([&](auto ch) RODUVIVIR_INLINE {
                int16x8_t s[n], f[n];
                load_vectors<n>(xp + ch * kFastHistoryFrames + 8 * g0, s);
                load_vectors<n>(xf + ch * kFastHistoryFrames + 8 * g0, f);
                accumulate16<g0 == 0, last && half, n>(acc[ch], s, f, c1, c2);
                // Stereo: the left channel's sums before the right one's
                // loads, or the register allocator keeps both channels'
                // samples.
                if constexpr (HC == 2 && ch == 0) __asm__ volatile("" ::: "memory");
            });
        });
    }

    // The coefficients of n groups of a row of interleave<Width16>(): per
    // group the past side's eight, then the future side's.
    template <unsigned n>
    RODUVIVIR_INLINE static void paired_groups(const int16_t *row, int16x8_t *c1, int16x8_t *c2) {
        int16x8_t v[2 * n];
        load_vectors<2 * n>(row, v);
        each<n>([&](auto g) RODUVIVIR_INLINE {
            c1[g] = v[2 * g];
            c2[g] = v[2 * g + 1];
        });
    }
    // The same for interleave<Width32>(): quads of widened coefficients.
    template <unsigned n>
    RODUVIVIR_INLINE static void paired_quads(const int32_t *row, int32x4_t *a, int32x4_t *b) {
        int32x4_t v[8];
        load_vectors<4 * n>(row, v);
        each<n>([&](auto g) RODUVIVIR_INLINE {
            a[2 * g] = v[4 * g];
            a[2 * g + 1] = v[4 * g + 1];
            b[2 * g] = v[4 * g + 2];
            b[2 * g + 1] = v[4 * g + 3];
        });
    }

    // acc + the pairs of n groups (samples s and f, coefficients c1 and c2)
    // shifted by 8; First: acc starts here; Half: the last group is one of
    // four.
    template <bool First, bool Half, unsigned n>
    RODUVIVIR_INLINE static void accumulate16(int32x4_t &acc, const int16x8_t *s,
                                              const int16x8_t *f, const int16x8_t *c1,
                                              const int16x8_t *c2) {
        each<n>([&](auto g) RODUVIVIR_INLINE {
            const int32x4_t lo = pairs(vget_low_s16(s[g]), vget_low_s16(f[g]),
                                       vget_low_s16(c1[g]), vget_low_s16(c2[g]));
            if constexpr (First && g == 0) {
                acc = vshrq_n_s32(lo, 8);
            } else {
                acc = vsraq_n_s32(acc, lo, 8);
            }
            if constexpr (!(Half && g + 1 == n)) {
                acc = vsraq_n_s32(acc, vmlal_high_s16(vmull_high_s16(s[g], c1[g]), f[g], c2[g]), 8);
            }
        });
    }

    // The same for any m, a group at a time.
    template <unsigned HC, bool Masked, bool Paired, class Len>
    RODUVIVIR_INLINE static void frame16(Len m, int16x8_t keep, const int16_t *cp,
                                         const int16_t *cf, const int16_t *xp, const int16_t *xf,
                                         int32x4_t *acc) {
        constexpr uint32_t N = kFastHistoryFrames;
        for (unsigned ch = 0; ch < HC; ++ch) acc[ch] = vdupq_n_s32(0);
        uint32_t k = 0;
        for (; k + 8 <= m; k += 8) {
            int16x8_t c1, c2;
            if constexpr (Paired) {
                c1 = vld1q_s16(cp + 2 * k);
                c2 = vld1q_s16(cp + 2 * k + 8);
            } else {
                c1 = vld1q_s16(cp + k);
                c2 = vld1q_s16(cf + k);
                if (Masked && k + 8 == m) {
                    c1 = vandq_s16(c1, keep);
                    c2 = vandq_s16(c2, keep);
                }
            }
            for (unsigned ch = 0; ch < HC; ++ch) {
                acc[ch] =
                    pairs8(acc[ch], vld1q_s16(xp + ch * N + k), vld1q_s16(xf + ch * N + k), c1, c2);
            }
        }
        if (k < m) {
            int16x4_t c1, c2;
            if constexpr (Paired) {
                c1 = vld1_s16(cp + 2 * k);
                c2 = vld1_s16(cp + 2 * k + 8);
            } else {
                c1 = vld1_s16(cp + k);
                c2 = vld1_s16(cf + k);
                if constexpr (Masked) {
                    c1 = vand_s16(c1, vget_low_s16(keep));
                    c2 = vand_s16(c2, vget_low_s16(keep));
                }
            }
            for (unsigned ch = 0; ch < HC; ++ch) {
                acc[ch] = vsraq_n_s32(
                    acc[ch], pairs(vld1_s16(xp + ch * N + k), vld1_s16(xf + ch * N + k), c1, c2),
                    8);
            }
        }
    }

    // acc + the four products of samples s and coefficients c (mono), or of
    // the two frames in s with coefficient lanes L0 and L0 + 1 (stereo);
    // with First, the products alone.
    template <unsigned HC, int L0 = 0, bool First = false>
    RODUVIVIR_INLINE static int64x2_t products(int64x2_t acc, int32x4_t s, int32x4_t c) {
        if constexpr (HC == 1) {
            acc = First ? vmull_s32(vget_low_s32(s), vget_low_s32(c))
                        : vmlal_s32(acc, vget_low_s32(s), vget_low_s32(c));
            return vmlal_high_s32(acc, s, c);
        } else {
            acc = First ? vmull_laneq_s32(vget_low_s32(s), c, L0)
                        : vmlal_laneq_s32(acc, vget_low_s32(s), c, L0);
            return vmlal_high_laneq_s32(acc, s, c, L0 + 1);
        }
    }

    // Adds to ap (past side) and af (future side) the products of four taps
    // of xp and xf (frames of HC samples, s and f their vectors from tap k
    // on) with coefficients a and b; with First, the sums start there.
    template <unsigned HC, bool First = false>
    RODUVIVIR_INLINE static void taps4(int64x2_t &ap, int64x2_t &af, const int32x4_t *s,
                                       const int32x4_t *f, int32x4_t a, int32x4_t b) {
        ap = products<HC, 0, First>(ap, s[0], a);
        af = products<HC, 0, First>(af, f[0], b);
        if constexpr (HC == 2) {
            ap = products<HC, 2>(ap, s[1], a);
            af = products<HC, 2>(af, f[1], b);
        }
    }

    // One 32-bit frame's sum (mono: two lanes to add; stereo: left and
    // right) over taps k < m, as frame16; the past and future sides
    // accumulate apart (two dependency chains) and are added at the end.
    template <unsigned HC, bool Paired, uint32_t M>
    RODUVIVIR_INLINE static int64x2_t frame32(std::integral_constant<uint32_t, M>,
                                              const int16_t *cp, const int16_t *cf,
                                              const int32_t *xp, const int32_t *xf) {
        constexpr unsigned G = (M + 7) / 8;
        constexpr bool half = M % 8 != 0;
        // Groups per chunk: the registers hold a chunk's samples and widened coefficients.
        constexpr unsigned C = HC == 1 ? 2 : 1;
        const int32_t *wide = reinterpret_cast<const int32_t *>(cp);
        int64x2_t ap = vdupq_n_s64(0), af = vdupq_n_s64(0);
        each<(G + C - 1) / C>([&](auto chunk) RODUVIVIR_INLINE {
            constexpr unsigned g0 = decltype(chunk)::value * C;
            constexpr unsigned n = G - g0 < C ? G - g0 : C;
            constexpr bool last = g0 + n == G;
            // Quads (four taps) of the chunk: their coefficients widened.
            constexpr unsigned q = 2 * n - (last && half ? 1 : 0);
            static_assert(q * HC <= 4);
            int32x4_t a[4], b[4];
            if constexpr (Paired) {
                paired_quads<n>(wide + 16 * g0, a, b);
            } else {
                int16x8_t c1[2], c2[2];
                load_vectors<n>(cp + 8 * g0, c1);
                load_vectors<n>(cf + 8 * g0, c2);
                each<q>([&](auto j) RODUVIVIR_INLINE {
                    if constexpr (j % 2 == 0) {
                        a[j] = vmovl_s16(vget_low_s16(c1[j / 2]));
                        b[j] = vmovl_s16(vget_low_s16(c2[j / 2]));
                    } else {
                        a[j] = vmovl_high_s16(c1[j / 2]);
                        b[j] = vmovl_high_s16(c2[j / 2]);
                    }
                });
            }
            int32x4_t s[4], f[4];
            load_vectors<q * HC>(xp + 8 * HC * g0, s);
            load_vectors<q * HC>(xf + 8 * HC * g0, f);
            each<q>([&](auto j) RODUVIVIR_INLINE {
                taps4<HC, g0 == 0 && j == 0>(ap, af, s + j * HC, f + j * HC, a[j], b[j]);
            });
        });
        return vaddq_s64(ap, af);
    }

    // The same for any m, a group at a time.
    template <unsigned HC, bool Paired, class Len>
    RODUVIVIR_INLINE static int64x2_t frame32(Len m, const int16_t *cp, const int16_t *cf,
                                              const int32_t *xp, const int32_t *xf) {
        int64x2_t ap = vdupq_n_s64(0), af = vdupq_n_s64(0);
        const int32_t *wide = reinterpret_cast<const int32_t *>(cp);
        auto quad = [&](uint32_t k, int32x4_t a, int32x4_t b) RODUVIVIR_INLINE {
            int32x4_t s[HC], f[HC];
            for (unsigned v = 0; v < HC; ++v) {
                s[v] = vld1q_s32(xp + k * HC + 4 * v);
                f[v] = vld1q_s32(xf + k * HC + 4 * v);
            }
            taps4<HC>(ap, af, s, f, a, b);
        };
        uint32_t k = 0;
        for (; k + 8 <= m; k += 8) {
            if constexpr (Paired) {
                quad(k, vld1q_s32(wide + 2 * k), vld1q_s32(wide + 2 * k + 8));
                quad(k + 4, vld1q_s32(wide + 2 * k + 4), vld1q_s32(wide + 2 * k + 12));
            } else {
                const int16x8_t a = vld1q_s16(cp + k);
                const int16x8_t b = vld1q_s16(cf + k);
                quad(k, vmovl_s16(vget_low_s16(a)), vmovl_s16(vget_low_s16(b)));
                quad(k + 4, vmovl_high_s16(a), vmovl_high_s16(b));
            }
        }
        if (k < m) {
            if constexpr (Paired) {
                quad(k, vld1q_s32(wide + 2 * k), vld1q_s32(wide + 2 * k + 8));
            } else {
                quad(k, vmovl_s16(vld1_s16(cp + k)), vmovl_s16(vld1_s16(cf + k)));
            }
        }
        return vaddq_s64(ap, af);
    }

    // The lanes' totals of four vectors.
    RODUVIVIR_INLINE static int32x4_t reduce(int32x4_t a, int32x4_t b, int32x4_t c, int32x4_t d) {
        return vpaddq_s32(vpaddq_s32(a, b), vpaddq_s32(c, d));
    }

    // Width16::table_finish on four sums, before the clamp to 16 bits (a
    // saturating narrow): ((s g >> 16) + 16) >> 5 is (s g + 2^20) >> 21,
    // below 2^25 in magnitude.
    RODUVIVIR_INLINE static int32x4_t finish16(int32x4_t sums, int32_t gain) {
        const int32x4_t g = vdupq_n_s32(static_cast<int16_t>(gain));
        const int32x2_t lo = vqrshrn_n_s64(vmull_s32(vget_low_s32(sums), vget_low_s32(g)), 21);
        return vqrshrn_high_n_s64(lo, vmull_high_s32(sums, g), 21);
    }

    // Width32::table_finish on the sums in a and b: t = acc >> 14 times the
    // gain as (t rounded to a multiple of 2^32) g + (the signed rest) g,
    // exact modulo 2^64, where the product lies; then rounding at the shift
    // by 15 and the clamp in one saturating narrow.
    RODUVIVIR_INLINE static int32x4_t finish32(int64x2_t a, int64x2_t b, int32_t gain) {
        const int32x4_t g = vdupq_n_s32(gain);
        const int64x2_t ta = vshrq_n_s64(a, 14);
        const int64x2_t tb = vshrq_n_s64(b, 14);
        const int32x4_t rest = vmovn_high_s64(vmovn_s64(ta), tb);
        const int32x4_t high = vrshrn_high_n_s64(vrshrn_n_s64(ta, 32), tb, 32);
        const int64x2_t ra =
            vaddq_s64(vmull_s32(vget_low_s32(rest), vget_low_s32(g)),
                      vshlq_n_s64(vmull_s32(vget_low_s32(high), vget_low_s32(g)), 32));
        const int64x2_t rb =
            vaddq_s64(vmull_high_s32(rest, g), vshlq_n_s64(vmull_high_s32(high, g), 32));
        return vqrshrn_high_n_s64(vqrshrn_n_s64(ra, 15), rb, 15);
    }

    // Single frames: past ascending, top read downward.
    RODUVIVIR_INLINE static int32_t mono16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                           const int16_t *past, const int16_t *top) {
        int32x4_t acc = vdupq_n_s32(0);
        for (uint32_t k = 0; k < padded; k += 8) {
            acc = pairs8(acc, vld1q_s16(past + k), reverse(vld1q_s16(top - k - 7)),
                         vld1q_s16(cp + k), vld1q_s16(cf + k));
        }
        return vaddvq_s32(acc);
    }

    RODUVIVIR_INLINE static void stereo16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                          const int16_t *past, const int16_t *top, int32_t *lr) {
        int32x4_t left = vdupq_n_s32(0);
        int32x4_t right = vdupq_n_s32(0);
        for (uint32_t k = 0; k < padded; k += 8) {
            const int16x8x2_t s = vld2q_s16(past + 2 * k);
            const int16x8x2_t f = vld2q_s16(top - 2 * (k + 7));
            const int16x8_t c1 = vld1q_s16(cp + k);
            const int16x8_t c2 = vld1q_s16(cf + k);
            left = pairs8(left, s.val[0], reverse(f.val[0]), c1, c2);
            right = pairs8(right, s.val[1], reverse(f.val[1]), c1, c2);
        }
        lr[0] = vaddvq_s32(left);
        lr[1] = vaddvq_s32(right);
    }

    RODUVIVIR_INLINE static int64_t mono32(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                           const int32_t *past, const int32_t *top) {
        int64x2_t acc = vdupq_n_s64(0);
        for (uint32_t k = 0; k < padded; k += 4) {
            acc = products<1>(acc, vld1q_s32(past + k), vmovl_s16(vld1_s16(cp + k)));
            acc = products<1>(acc, reverse(vld1q_s32(top - k - 3)), vmovl_s16(vld1_s16(cf + k)));
        }
        return vaddvq_s64(acc);
    }

    RODUVIVIR_INLINE static void stereo32(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                          const int32_t *past, const int32_t *top, int64_t *lr) {
        int64x2_t left = vdupq_n_s64(0);
        int64x2_t right = vdupq_n_s64(0);
        for (uint32_t k = 0; k < padded; k += 4) {
            const int32x4x2_t s = vld2q_s32(past + 2 * k);
            const int32x4x2_t f = vld2q_s32(top - 2 * (k + 3));
            const int32x4_t c1 = vmovl_s16(vld1_s16(cp + k));
            const int32x4_t c2 = vmovl_s16(vld1_s16(cf + k));
            left = products<1>(products<1>(left, s.val[0], c1), reverse(f.val[0]), c2);
            right = products<1>(products<1>(right, s.val[1], c1), reverse(f.val[1]), c2);
        }
        lr[0] = vaddvq_s64(left);
        lr[1] = vaddvq_s64(right);
    }
};

}  // namespace roduvivir
