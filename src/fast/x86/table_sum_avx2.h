// AVX2 sums for the table kernels. 16-bit: as the SSE2 sums, with twice the
// taps per step (vpmaddwd forms each pair's two-product sum, shifted by 8
// before it is added). 32-bit: exact 64-bit products in 64-bit lanes.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "fast/table_gather.h"
#include "fast/x86/table_sum_sse2.h"
#include "kernel/channel_layout.h"
#include "interface/instance_layout.h"
#include "kernel/sample_width.h"
#include "kernel/x86/dot32_avx2.h"

namespace roduvivir {

struct Avx2TableSum {
    // Frames per block of the block form: its sums fill the lanes of one
    // vector (eight 32-bit sums at 16 bits, four 64-bit ones at 32 bits).
    template <class W, unsigned HC>
    static constexpr unsigned kBlockFrames = (std::is_same_v<W, Width16> ? 8 : 4) / HC;
    // 16-bit blocks take rows whose tails lie apart (fast/phase_rows.h).
    static constexpr bool kBlockTails = true;

    // Block lengths: the padded rows, 24, 40 and 56 unrolled (upsampling and
    // mild downsampling, downsampling by about 2 and by 3).
    using BlockLengths = std::integer_sequence<uint32_t, 24, 40, 56>;
    static uint32_t block_length(uint32_t n, uint32_t) { return n; }

    // 16-bit streams with few phases read rows of interleave(); 32-bit ones
    // widen the rows as they read them.
    template <class W>
    static constexpr uint32_t kPairedValues = std::is_same_v<W, Width16> ? 2 : 0;

    // Tails of rows (PhaseRows::build_tails()): eight rows per step, the
    // taps loaded across the rows (the even entries for phases two apart)
    // and transposed.
    static constexpr uint32_t kTailStepRows = 8;
    template <uint32_t G>
    RODUVIVIR_AVX2 static void tails_step(const int16_t *src, uint32_t q, uint32_t tail,
                                          int16_t *dst) {
        const __m128i evens = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 0, 1, 4, 5, 8, 9, 12, 13);
        __m128i v[4];
        for (uint32_t i = 0; i < 4; ++i) {
            const int16_t *p = src + uint64_t{i} * q;
            if (i >= tail) {
                v[i] = _mm_setzero_si128();
            } else if constexpr (G == 1) {
                v[i] = Sse2TableSum::load(p);
            } else {
                v[i] = _mm_unpacklo_epi64(_mm_shuffle_epi8(Sse2TableSum::load(p), evens),
                                          _mm_shuffle_epi8(Sse2TableSum::load(p + 8), evens));
            }
        }
        const __m128i ab_lo = _mm_unpacklo_epi16(v[0], v[1]),
                      ab_hi = _mm_unpackhi_epi16(v[0], v[1]);
        const __m128i cd_lo = _mm_unpacklo_epi16(v[2], v[3]),
                      cd_hi = _mm_unpackhi_epi16(v[2], v[3]);
        __m128i *out = reinterpret_cast<__m128i *>(dst);
        _mm_storeu_si128(out, _mm_unpacklo_epi32(ab_lo, cd_lo));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(ab_lo, cd_lo));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(ab_hi, cd_hi));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(ab_hi, cd_hi));
    }

    // History planes (fast/history_planes.h): 16-bit stereo split by
    // channel, as the 16-bit sums pair each channel's samples with the
    // coefficients; 32-bit stereo frames stay interleaved (vpmuldq takes the
    // left samples, and after a shift the right ones). A vector per step, two
    // when split.
    template <class S>
    static constexpr bool kSplitStereo = sizeof(S) == 2;
    template <class S, unsigned HC>
    static constexpr uint32_t kStepFrames = 32 / sizeof(S) / (HC == 2 && !kSplitStereo<S> ? 2 : 1);

    template <unsigned HC, class S>
    RODUVIVIR_AVX2 static void reverse_step(const S *src, S *dst) {
        if constexpr (HC == 1) {
            store(dst, reverse_samples<S>(load(src)));
        } else {
            store(dst, reverse_frames<S>(load(src)));
        }
    }
    // Two vectors of frames, by channel.
    template <class S>
    RODUVIVIR_AVX2 static void split_step(const S *src, S *left, S *right) {
        split<S>(load(src), load(src + kStepFrames<S, 2>), left, right);
    }
    template <class S>
    RODUVIVIR_AVX2 static void reverse_split_step(const S *src, S *left, S *right) {
        split<S>(reverse_frames<S>(load(src + kStepFrames<S, 2>)), reverse_frames<S>(load(src)),
                 left, right);
    }

    // The row of interleaved pairs frame_lanes reads when Paired, from the
    // rows of the two sides (n a multiple of 8; lanes from `taps` on zero):
    // per group of 16 taps the pairs of taps 0-3 and 8-11, then of 4-7 and
    // 12-15; per last group of 8 those of taps 0-3, then 4-7.
    template <class W>
    RODUVIVIR_AVX2 static void interleave(uint32_t n, uint32_t taps, const int16_t *cp,
                                          const int16_t *cf, int16_t *out) {
        const __m256i lanes = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m256i end = _mm256_set1_epi16(static_cast<int16_t>(taps));
        uint32_t k = 0;
        for (; k + 16 <= n; k += 16) {
            const __m256i keep =
                _mm256_cmpgt_epi16(end, _mm256_add_epi16(lanes, _mm256_set1_epi16(static_cast<int16_t>(k))));
            const __m256i a = _mm256_and_si256(load(cp + k), keep);
            const __m256i b = _mm256_and_si256(load(cf + k), keep);
            store(out + 2 * k, _mm256_unpacklo_epi16(a, b));
            store(out + 2 * k + 16, _mm256_unpackhi_epi16(a, b));
        }
        for (; k < n; k += 8) {
            const __m128i keep = _mm_cmpgt_epi16(
                _mm256_castsi256_si128(end),
                _mm_add_epi16(_mm256_castsi256_si128(lanes), _mm_set1_epi16(static_cast<int16_t>(k))));
            const __m128i a = _mm_and_si128(Sse2TableSum::load(cp + k), keep);
            const __m128i b = _mm_and_si128(Sse2TableSum::load(cf + k), keep);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * k), _mm_unpacklo_epi16(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 2 * k + 8), _mm_unpackhi_epi16(a, b));
        }
    }

    // One block of B 16-bit frames of layout L written to out, from the
    // cursor's position on (which it moves past them): the sums over n taps
    // (a multiple of 8) from the planes, then the finish. With Masked only
    // tail_lanes taps of the last group of eight count (the rows are
    // shorter); the cursor's tails, where it has them, add their four. Each
    // channel of a stereo frame is summed as a mono frame, sharing the
    // coefficients.
    template <Layout L, unsigned B, bool Masked, class Len, class Cursor>
    RODUVIVIR_AVX2 static int16_t *block(Len n, uint32_t tail_lanes, const TableTaps &t,
                                         Cursor &pos, const int16_t *const *past,
                                         const int16_t *const *future, int16_t *out) {
        constexpr unsigned HC = history_channels<L>;
        static_assert(B * HC == 8);
        const __m128i tail = tail_mask(tail_lanes);
        __m256i acc[8];
#pragma GCC unroll 8
        for (unsigned i = 0; i < B; ++i) {
            const int16_t *p[HC];
            const int16_t *f[HC];
            frame_windows<HC>(pos.first, t.taps, past, future, p, f);
            frame_lanes<HC, Masked, Cursor::kPaired>(n, tail, pos.row_past, pos.row_future, p, f,
                                                      acc + i * HC);
            if constexpr (Cursor::kTails) {
                // Taps tail_at ... tail_at + 3 from the tails (zero from T on).
                const __m128i pairs =
                    _mm_unpacklo_epi16(load4(pos.tail_past), load4(pos.tail_future));
                for (unsigned ch = 0; ch < HC; ++ch) {
                    const __m128i v = Sse2TableSum::pair_sums(
                        _mm_unpacklo_epi16(load4(p[ch] + pos.tail_at), load4(f[ch] + pos.tail_at)),
                        pairs);
                    acc[i * HC + ch] =
                        _mm256_add_epi32(acc[i * HC + ch], _mm256_zextsi128_si256(v));
                }
            }
            pos.advance();
        }
        // Pairwise sums down to one lane per sum and 128-bit half, then the
        // halves added: sums 0-3 low, 4-7 high.
        const __m256i h01 = _mm256_hadd_epi32(acc[0], acc[1]);
        const __m256i h23 = _mm256_hadd_epi32(acc[2], acc[3]);
        const __m256i h45 = _mm256_hadd_epi32(acc[4], acc[5]);
        const __m256i h67 = _mm256_hadd_epi32(acc[6], acc[7]);
        const __m256i lo = _mm256_hadd_epi32(h01, h23);
        const __m256i hi = _mm256_hadd_epi32(h45, h67);
        const __m256i sums = _mm256_add_epi32(_mm256_permute2x128_si256(lo, hi, 0x20),
                                              _mm256_permute2x128_si256(lo, hi, 0x31));
        return finish_block<L>(sums, t.gain, out);
    }

    // The same for 32-bit frames (their rows always padded): exact 64-bit
    // products in 64-bit lanes (the sum does not depend on their order), the
    // finish per sum.
    template <Layout L, unsigned B, bool Masked, class Len, class Cursor>
    RODUVIVIR_AVX2 static int32_t *block(Len n, uint32_t, const TableTaps &t, Cursor &pos,
                                         const int32_t *const *past, const int32_t *const *future,
                                         int32_t *out) {
        constexpr unsigned HC = history_channels<L>;
        static_assert(B * HC == 4 && !Masked && !Cursor::kPaired && !Cursor::kTails);
        __m256i acc[4];
#pragma GCC unroll 4
        for (unsigned i = 0; i < B; ++i) {
            const int32_t *p[HC];
            const int32_t *f[HC];
            frame_windows<HC>(pos.first, t.taps, past, future, p, f);
            frame_lanes32<HC>(n, t.taps, pos.row_past, pos.row_future, p, f, acc + i * HC);
            pos.advance();
        }
        const __m256i t0 = _mm256_add_epi64(_mm256_unpacklo_epi64(acc[0], acc[1]),
                                            _mm256_unpackhi_epi64(acc[0], acc[1]));
        const __m256i t1 = _mm256_add_epi64(_mm256_unpacklo_epi64(acc[2], acc[3]),
                                            _mm256_unpackhi_epi64(acc[2], acc[3]));
        alignas(32) int64_t sums[4];
        _mm256_store_si256(reinterpret_cast<__m256i *>(sums),
                           _mm256_add_epi64(_mm256_permute2x128_si256(t0, t1, 0x20),
                                            _mm256_permute2x128_si256(t0, t1, 0x31)));
        for (unsigned j = 0; j < 4; ++j) {
            const int32_t y = Width32::table_finish(sums[j], t.gain);
            if constexpr (L == Layout::MonoToStereo) {
                out[2 * j] = y;
                out[2 * j + 1] = y;
            } else {
                out[j] = y;
            }
        }
        return out + (L == Layout::MonoToStereo ? 8 : 4);
    }

    // As Sse2TableSum::sum.
    template <class W, unsigned HC>
    static void sum(uint32_t n, uint32_t taps, const int16_t *cp, const int16_t *cf,
                    const typename W::Sample *past, const typename W::Sample *top,
                    typename W::Acc *acc) {
        if constexpr (std::is_same_v<W, Width32>) {
            // Stereo steps by four frames, so it can stop at the taps rounded up to 4.
            const uint32_t n4 = n < round_up(taps, 4) ? n : round_up(taps, 4);
            sum32<HC>(HC == 1 ? n : n4, cp, cf, past, top, acc);
        } else if constexpr (HC == 1) {
            acc[0] = mono16(cp, cf, n, past, top);
        } else {
            stereo16(cp, cf, n, past, top, acc);
        }
    }

private:
    // All ones in the first `lanes` 16-bit lanes, zero in the rest.
    RODUVIVIR_AVX2 static __m128i tail_mask(uint32_t lanes) {
        alignas(16) static constexpr int16_t kOnesThenZeros[16] = {-1, -1, -1, -1, -1, -1, -1, -1};
        return Sse2TableSum::load(kOnesThenZeros + 8 - lanes);
    }

    // Where a frame whose past side starts at history frame `first` (T
    // frames before it) starts reading each plane: there on the past side,
    // T frames before its mirror on the reversed future side; interleaved
    // stereo planes read both channels from the first.
    template <unsigned HC, class S>
    RODUVIVIR_AVX2 static void frame_windows(int64_t first, uint32_t taps, const S *const *past,
                                             const S *const *future, const S **p, const S **f) {
        constexpr unsigned planes = HC == 2 && !kSplitStereo<S> ? 1 : HC;
        constexpr unsigned per_frame = HC / planes;
        for (unsigned ch = 0; ch < planes; ++ch) {
            p[ch] = past[ch] + first * per_frame;
            f[ch] =
                future[ch] + (int64_t{kFastHistoryFrames} - 2 * int64_t{taps} - first) * per_frame;
        }
    }

    // Width16::table_finish on eight sums at once, written as frames of
    // layout L. ((s g >> 16) + 16) >> 5 is (s g + 2^20) >> 21, whose value
    // (below 2^25 in magnitude) is the low half of the 64-bit shift.
    template <Layout L>
    RODUVIVIR_AVX2 static int16_t *finish_block(__m256i sums, int32_t gain, int16_t *out) {
        const __m256i g = _mm256_set1_epi64x(static_cast<int16_t>(gain));
        const __m256i half = _mm256_set1_epi64x(int64_t{1} << 20);
        const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(sums, g), half), 21);
        const __m256i odd = _mm256_srli_epi64(
            _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(sums, 32), g), half), 21);
        const __m256i v = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
        // Saturating pack: the clamp to 16 bits.
        const __m128i y = _mm256_castsi256_si128(
            _mm256_permute4x64_epi64(_mm256_packs_epi32(v, v), 0x08));
        if constexpr (L == Layout::MonoToStereo) {
            store(out, _mm256_set_m128i(_mm_unpackhi_epi16(y, y), _mm_unpacklo_epi16(y, y)));
            return out + 16;
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), y);
            return out + 8;
        }
    }

    // Four 16-bit values, in the low half.
    RODUVIVIR_AVX2 static __m128i load4(const int16_t *p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    }
    template <class S>
    RODUVIVIR_AVX2 static __m256i load(const S *p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    }
    template <class S>
    RODUVIVIR_AVX2 static void store(S *p, __m256i v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
    }
    // The samples of a vector in reverse order.
    template <class S>
    RODUVIVIR_AVX2 static __m256i reverse_samples(__m256i v) {
        if constexpr (sizeof(S) == 2) {
            const __m256i reverse = _mm256_setr_epi8(
                14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,
                14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
            return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0x4E), reverse);
        } else {
            return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
        }
    }
    // The stereo frames of a vector in reverse order.
    template <class S>
    RODUVIVIR_AVX2 static __m256i reverse_frames(__m256i v) {
        if constexpr (sizeof(S) == 2) {
            return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
        } else {
            return _mm256_permute4x64_epi64(v, 0x1B);
        }
    }
    // The stereo frames of two vectors (a: the first) to their left and
    // right samples.
    template <class S>
    RODUVIVIR_AVX2 static void split(__m256i a, __m256i b, S *left, S *right) {
        // Each to [left | right].
        if constexpr (sizeof(S) == 2) {
            const __m256i evens_first = _mm256_setr_epi8(
                0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15,
                0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
            a = _mm256_shuffle_epi8(a, evens_first);
            b = _mm256_shuffle_epi8(b, evens_first);
        } else {
            a = _mm256_shuffle_epi32(a, 0xD8);
            b = _mm256_shuffle_epi32(b, 0xD8);
        }
        a = _mm256_permute4x64_epi64(a, 0xD8);
        b = _mm256_permute4x64_epi64(b, 0xD8);
        store(left, _mm256_permute2x128_si256(a, b, 0x20));
        store(right, _mm256_permute2x128_si256(a, b, 0x31));
    }

    // The 64-bit lanes of one 32-bit frame's sum per channel (acc[ch]), eight
    // taps per step as in frame_lanes; stereo from interleaved planes, four
    // frames a vector, each coefficient in the 64-bit lane of its frame.
    template <unsigned HC, class Len>
    RODUVIVIR_AVX2 static void frame_lanes32(Len n, uint32_t taps, const int16_t *cp,
                                             const int16_t *cf, const int32_t *const *past,
                                             const int32_t *const *future, __m256i *acc) {
        for (unsigned ch = 0; ch < HC; ++ch) acc[ch] = _mm256_setzero_si256();
        for (uint32_t k = 0; k < n; k += 8) {
            const __m128i a = Sse2TableSum::load(cp + k);
            const __m128i b = Sse2TableSum::load(cf + k);
            if constexpr (HC == 1) {
                const __m256i ka = _mm256_cvtepi16_epi32(a);
                const __m256i kb = _mm256_cvtepi16_epi32(b);
                const __m256i s = load(past[0] + k);
                const __m256i f = load(future[0] + k);
                __m256i sum = _mm256_add_epi64(_mm256_mul_epi32(s, ka), _mm256_mul_epi32(f, kb));
                sum = _mm256_add_epi64(
                    sum, _mm256_mul_epi32(_mm256_srli_epi64(s, 32), _mm256_srli_epi64(ka, 32)));
                sum = _mm256_add_epi64(
                    sum, _mm256_mul_epi32(_mm256_srli_epi64(f, 32), _mm256_srli_epi64(kb, 32)));
                acc[0] = _mm256_add_epi64(acc[0], sum);
            } else {
                for (unsigned half = 0; half < 2; ++half) {
                    // Four frames a vector: a last half past the taps is skipped.
                    if (half == 1 && k + 4 >= taps) break;
                    const __m256i ka = _mm256_cvtepi16_epi64(half ? _mm_srli_si128(a, 8) : a);
                    const __m256i kb = _mm256_cvtepi16_epi64(half ? _mm_srli_si128(b, 8) : b);
                    const __m256i s = load(past[0] + 2 * (k + 4 * half));
                    const __m256i f = load(future[0] + 2 * (k + 4 * half));
                    acc[0] = _mm256_add_epi64(
                        acc[0], _mm256_add_epi64(_mm256_mul_epi32(s, ka), _mm256_mul_epi32(f, kb)));
                    acc[1] = _mm256_add_epi64(
                        acc[1], _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(s, 32), ka),
                                                 _mm256_mul_epi32(_mm256_srli_epi64(f, 32), kb)));
                }
            }
        }
    }

    // The lanes of one frame's sum per channel (acc[ch]), from planes: taps
    // of both sides ascending, sixteen per step and the last eight (masked
    // by `tail` when Masked) as a group of their own, in the low half; the
    // channels share the interleaved coefficients, which Paired reads ready
    // from cp (a row of interleave()) instead of forming them from cp and cf.
    template <unsigned HC, bool Masked, bool Paired, class Len>
    RODUVIVIR_AVX2 static void frame_lanes(Len n, __m128i tail, const int16_t *cp,
                                           const int16_t *cf, const int16_t *const *past,
                                           const int16_t *const *future, __m256i *acc) {
        for (unsigned ch = 0; ch < HC; ++ch) acc[ch] = _mm256_setzero_si256();
        uint32_t k = 0;
        for (; k + 16 + (Masked ? 8 : 0) <= n; k += 16) {
            __m256i lo, hi;
            if constexpr (Paired) {
                lo = load(cp + 2 * k);
                hi = load(cp + 2 * k + 16);
            } else {
                const __m256i a = load(cp + k);
                const __m256i b = load(cf + k);
                lo = _mm256_unpacklo_epi16(a, b);
                hi = _mm256_unpackhi_epi16(a, b);
            }
            for (unsigned ch = 0; ch < HC; ++ch) {
                const __m256i s = load(past[ch] + k);
                const __m256i f = load(future[ch] + k);
                acc[ch] = _mm256_add_epi32(acc[ch], pair_sums(_mm256_unpacklo_epi16(s, f), lo));
                acc[ch] = _mm256_add_epi32(acc[ch], pair_sums(_mm256_unpackhi_epi16(s, f), hi));
            }
        }
        for (; k < n; k += 8) {
            __m128i lo, hi;
            if constexpr (Paired) {
                lo = Sse2TableSum::load(cp + 2 * k);
                hi = Sse2TableSum::load(cp + 2 * k + 8);
            } else {
                __m128i a = Sse2TableSum::load(cp + k);
                __m128i b = Sse2TableSum::load(cf + k);
                if (Masked && k + 8 == n) {
                    a = _mm_and_si128(a, tail);
                    b = _mm_and_si128(b, tail);
                }
                lo = _mm_unpacklo_epi16(a, b);
                hi = _mm_unpackhi_epi16(a, b);
            }
            for (unsigned ch = 0; ch < HC; ++ch) {
                const __m128i s = Sse2TableSum::load(past[ch] + k);
                const __m128i f = Sse2TableSum::load(future[ch] + k);
                const __m128i v =
                    _mm_add_epi32(Sse2TableSum::pair_sums(_mm_unpacklo_epi16(s, f), lo),
                                  Sse2TableSum::pair_sums(_mm_unpackhi_epi16(s, f), hi));
                acc[ch] = _mm256_add_epi32(acc[ch], _mm256_zextsi128_si256(v));
            }
        }
    }

    RODUVIVIR_AVX2 static __m256i pair_sums(__m256i samples, __m256i coefs) {
        return _mm256_srai_epi32(_mm256_madd_epi16(samples, coefs), 8);
    }

    // Sixteen taps per step; a last group of eight takes the SSE2 step.
    RODUVIVIR_AVX2 static int32_t mono16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                         const int16_t *past, const int16_t *top) {
        const __m256i reverse_words = _mm256_setr_epi8(
            14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,
            14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
        __m256i acc = _mm256_setzero_si256();
        uint32_t k = 0;
        for (; k + 16 <= padded; k += 16) {
            const __m256i f = _mm256_shuffle_epi8(
                _mm256_permute4x64_epi64(load(top - k - 15), 0x4E), reverse_words);
            const __m256i s = load(past + k);
            const __m256i a = load(cp + k);
            const __m256i b = load(cf + k);
            acc = _mm256_add_epi32(acc, pair_sums(_mm256_unpacklo_epi16(s, f),
                                                  _mm256_unpacklo_epi16(a, b)));
            acc = _mm256_add_epi32(acc, pair_sums(_mm256_unpackhi_epi16(s, f),
                                                  _mm256_unpackhi_epi16(a, b)));
        }
        __m128i half = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        if (k < padded) half = Sse2TableSum::mono_step(half, cp, cf, k, past, top);
        return Sse2TableSum::horizontal(half);
    }

    // Eight interleaved frames per step: taps 0-3 in the low 128-bit lane,
    // 4-7 in the high one, each coefficient pair repeated for left and right.
    RODUVIVIR_AVX2 static void stereo16(const int16_t *cp, const int16_t *cf, uint32_t padded,
                                        const int16_t *past, const int16_t *top, int32_t *lr) {
        const __m256i reverse_frames = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
        __m256i acc = _mm256_setzero_si256();
        for (uint32_t k = 0; k < padded; k += 8) {
            const __m128i a = Sse2TableSum::load(cp + k);
            const __m128i b = Sse2TableSum::load(cf + k);
            const __m256i c = _mm256_set_m128i(_mm_unpackhi_epi16(a, b), _mm_unpacklo_epi16(a, b));
            const __m256i s = load(past + 2 * k);
            const __m256i f = _mm256_permutevar8x32_epi32(load(top - 2 * (k + 7)), reverse_frames);
            acc = _mm256_add_epi32(acc, pair_sums(_mm256_unpacklo_epi16(s, f),
                                                  _mm256_unpacklo_epi32(c, c)));
            acc = _mm256_add_epi32(acc, pair_sums(_mm256_unpackhi_epi16(s, f),
                                                  _mm256_unpackhi_epi32(c, c)));
        }
        __m128i half = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
        lr[0] = _mm_cvtsi128_si32(half);
        lr[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(half, 0x55));
    }

    // past: the first of the ascending samples; top: the last, read downward.
    template <unsigned HC>
    RODUVIVIR_AVX2 static void sum32(uint32_t n, const int16_t *cp, const int16_t *cf,
                                     const int32_t *past, const int32_t *top, int64_t *out) {
        avx2::Lanes acc = avx2::zero();
        avx2::dot<HC, false>(acc, cp, past, n);
        avx2::dot<HC, true>(acc, cf, top, n);
        avx2::finish<HC>(acc, out);
    }
};

}  // namespace roduvivir
