// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// One 16-bit signal through pcm_format 0 and pcm_format 1 on every path: the
// two outputs agree to within the 16-bit arithmetic's own rounding, and the
// 32-bit output is the closer of the two to a double-precision evaluation of
// the same filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "roduvivir32.h"

namespace {

constexpr uint32_t kFrames = 12000;

// A 16-bit test signal per channel: noise on the left, a sine over light
// noise on the right; peaks well inside the range so that no filter clips.
struct Signal {
    std::vector<int16_t> left, right;
};

Signal make_signal(uint64_t seed) {
    std::mt19937_64 rng(seed);
    Signal s;
    s.left.resize(kFrames);
    s.right.resize(kFrames);
    for (uint32_t n = 0; n < kFrames; ++n) {
        s.left[n] = static_cast<int16_t>(static_cast<int64_t>(rng() % 24001) - 12000);
        const double noise = static_cast<double>(rng() % 2001) - 1000.0;
        s.right[n] = static_cast<int16_t>(std::lround(9000.0 * std::sin(0.0731 * n) + noise));
    }
    return s;
}

// Interleaves the signal for the input layout.
std::vector<int16_t> input_block(const Signal &s, uint32_t in_ch) {
    if (in_ch == 1) return s.left;
    std::vector<int16_t> v(2 * kFrames);
    for (uint32_t n = 0; n < kFrames; ++n) {
        v[2 * n] = s.left[n];
        v[2 * n + 1] = s.right[n];
    }
    return v;
}

// One instance fed from one input block in modest calls; every output sample
// is kept as a 32-bit value whatever the format.
class Stream {
public:
    Stream(uint32_t in_rate, uint32_t out_rate, uint32_t in_ch, uint32_t out_ch, uint32_t format,
           const std::vector<int16_t> &input)
        : in_ch_(in_ch), out_ch_(out_ch), format_(format), input_(input) {
        const Zelvor_Param param = {in_rate, in_ch, out_rate, out_ch, format};
        uint32_t size = 0, scratch = 0;
        EXPECT_EQ(Zelvor_GetBufferSize(&size, &scratch, &param), 0);
        buffer_.assign((size + 7) / 8, 0);
        EXPECT_EQ(Zelvor_Open(&handle_, buffer_.data(), &param), 0);
    }

    // Converts until `target` output frames exist or the input gives no more.
    void pump(uint32_t target) {
        const uint32_t out_sample = format_ == 0 ? 2 : 4;
        std::vector<unsigned char> chunk(700 * out_ch_ * 4);
        while (made_ < target) {
            const uint32_t offer = std::min<uint32_t>(600, kFrames - taken_);
            const uint32_t room = std::min<uint32_t>(700, target - made_);
            uint32_t in_bytes = offer * in_ch_ * 2;
            uint32_t out_bytes = room * out_ch_ * out_sample;
            const int32_t used = Zelvor_Process(handle_, nullptr, input_.data() + taken_ * in_ch_,
                                                &in_bytes, chunk.data(), &out_bytes);
            ASSERT_GE(used, 0);
            taken_ += static_cast<uint32_t>(used) / (in_ch_ * 2);
            const uint32_t samples = out_bytes / out_sample;
            for (uint32_t i = 0; i < samples; ++i) {
                if (format_ == 0) {
                    int16_t v;
                    std::memcpy(&v, chunk.data() + 2 * i, 2);
                    out_.push_back(v);
                } else {
                    int32_t v;
                    std::memcpy(&v, chunk.data() + 4 * i, 4);
                    out_.push_back(v);
                }
            }
            made_ += samples / out_ch_;
            if (used == 0 && samples == 0) break;
        }
    }

    void retune(uint32_t in_rate) { EXPECT_EQ(Zelvor_SetSamplingRate(handle_, in_rate), 0); }
    uint32_t frames() const { return made_; }
    int32_t sample(uint32_t frame, uint32_t ch) const { return out_[frame * out_ch_ + ch]; }

private:
    uint32_t in_ch_, out_ch_, format_;
    const std::vector<int16_t> &input_;
    std::vector<uint64_t> buffer_;
    void *handle_ = nullptr;
    uint32_t taken_ = 0, made_ = 0;
    std::vector<int32_t> out_;
};

enum class Kind { Equal, Table, Arbitrary };

struct Path {
    const char *name;
    Kind kind;
    uint32_t in_rate, out_rate;
    uint32_t retune_to;    // 0: no rate change
    uint32_t retune_at;    // output frame at which the rate changes
    int max_difference;    // bound on |round(y32 / 2^16) - y16| in 16-bit steps, unmixed
};

// Largest difference found over 150 seeds, and why the bound holds:
// - equal rates: 0. Both move samples unchanged.
// - table paths: 1 on all three pairs. The 16-bit kernel drops under 8 bits
//   of each pair's sum (at most T / 130 of a step, here under 0.15) before it
//   rounds once, so its result is the rounded ideal or one below it.
// - arbitrary paths: 2 on both pairs. The 16-bit kernel rounds the sum to a
//   unit worth gain / 8192 (almost 2 steps at unity gain), truncates after the
//   gain and drops 8 bits of every tap: from about 2.25 steps below the ideal
//   to about 1 above.
// - glide: 2, from the arbitrary kernel that takes over; during the glide the
//   interpolators agree to the last bit once the 32-bit result is floored.
// Stereo input to mono output adds one step to each (found: 1, 1, 3, 3): the
// 16-bit mix floors the half of an odd sum that the 32-bit mix keeps.
const Path kPaths[] = {
    {"equal rates", Kind::Equal, 48000, 48000, 0, 0, 0},
    {"table up 44100 -> 48000", Kind::Table, 44100, 48000, 0, 0, 1},
    {"table down 48000 -> 16000", Kind::Table, 48000, 16000, 0, 0, 1},
    {"table down 48000 -> 44100", Kind::Table, 48000, 44100, 0, 0, 1},
    {"arbitrary up 44100 -> 47952", Kind::Arbitrary, 44100, 47952, 0, 0, 2},
    {"arbitrary down 48000 -> 44056", Kind::Arbitrary, 48000, 44056, 0, 0, 2},
    {"glide 44100 -> 47000 at 48000", Kind::Table, 44100, 48000, 47000, 1500, 2},
};

int32_t scaled_down(int32_t y32) {
    const int64_t v = (int64_t{y32} + 32768) >> 16;
    return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767));
}

// Runs both formats over the path. Both streams change rate at the same
// output frame, and the glide's last frame ends a call in both, so that both
// drivers hand back to the path kernel at the same frame.
void run(const Path &path, Stream &s16, Stream &s32) {
    const uint32_t total = 2 * kFrames;
    if (path.retune_to != 0) {
        const uint32_t glide_end = path.retune_at + path.out_rate * 20 / 1000;
        for (Stream *s : {&s16, &s32}) {
            s->pump(path.retune_at);
            ASSERT_EQ(s->frames(), path.retune_at);
            s->retune(path.retune_to);
            s->pump(glide_end);
            ASSERT_EQ(s->frames(), glide_end);
        }
    }
    s16.pump(total);
    s32.pump(total);
}

TEST(FormatAgreement, SixteenAndThirtyTwoBitOutputsAgreeOnEveryPath) {
    const uint64_t seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const Signal signal = make_signal(seed);
    for (const Path &path : kPaths) {
        ASSERT_EQ(CheckTableRelation(path.in_rate, path.out_rate) != 0, path.kind != Kind::Arbitrary)
            << path.name;
        int worst = 0;
        for (uint32_t in_ch : {1u, 2u}) {
            for (uint32_t out_ch : {1u, 2u}) {
                SCOPED_TRACE(testing::Message() << path.name << ", " << in_ch << " -> " << out_ch);
                const std::vector<int16_t> input = input_block(signal, in_ch);
                Stream s16(path.in_rate, path.out_rate, in_ch, out_ch, 0, input);
                Stream s32(path.in_rate, path.out_rate, in_ch, out_ch, 1, input);
                run(path, s16, s32);
                // The 16-bit interpolator at 1:1 writes the frame in front of
                // its position, the copy the frame at it: one frame less lag.
                const uint32_t lag = path.kind == Kind::Equal ? 1 : 0;
                const uint32_t common = std::min(s16.frames() - lag, s32.frames());
                ASSERT_GT(common, kFrames * path.out_rate / path.in_rate * 9 / 10);
                int largest = 0;
                uint32_t at = 0;
                for (uint32_t n = 0; n < common; ++n) {
                    for (uint32_t c = 0; c < out_ch; ++c) {
                        const int d = std::abs(scaled_down(s32.sample(n, c)) - s16.sample(n + lag, c));
                        if (d > largest) {
                            largest = d;
                            at = n;
                        }
                    }
                }
                const bool mixed = in_ch == 2 && out_ch == 1;
                EXPECT_LE(largest, path.max_difference + (mixed ? 1 : 0)) << "at output frame " << at;
                if (path.retune_to != 0 && !mixed) {
                    // The interpolators' rule floors; so does a shift by 16.
                    const uint32_t glide_end = path.retune_at + path.out_rate * 20 / 1000;
                    for (uint32_t n = path.retune_at; n < glide_end; ++n) {
                        for (uint32_t c = 0; c < out_ch; ++c) {
                            ASSERT_EQ(s32.sample(n, c) >> 16, s16.sample(n, c)) << "glide frame " << n;
                        }
                    }
                }
                worst = std::max(worst, largest);
            }
        }
        RecordProperty(path.name, worst);
    }
}

// ---- Double-precision evaluations of the two filters ------------------------

// A table-served pair's filter from the rates and the table layout alone: one
// input frame spans Q table steps, output m falls m * in / out input frames
// after input frame 0, and it weighs the T input frames on each side of that
// instant (the first of them at or after it counting as the later side), the
// frame at d table steps from it by table[18 P - |d|].
struct TableFilter {
    const int16_t *table;
    int64_t p, q, taps;
    int64_t in, out;
    double gain;  // Q14
};

TableFilter table_filter(uint32_t in, uint32_t out) {
    const uint32_t g = std::gcd(in, out);
    const int64_t large = std::max(in, out) / g;
    const int64_t small = std::min(in, out) / g;
    TableFilter f{};
    f.in = in;
    f.out = out;
    if (24 % large == 0) {
        f.table = SRCTable1;
        f.p = 24;
    } else if (441 % large == 0) {
        f.table = SRCTable2;
        f.p = 441;
    } else {
        f.table = SRCTable3;
        f.p = 1280;
    }
    if (in < out) {
        f.q = f.p;
        f.taps = 17;
        f.gain = 16008;
    } else {
        f.q = f.p / large * small;
        f.taps = (17 * large + small - 1) / small;
        f.gain = static_cast<double>((in + 2ull * out * 16008) / (2ull * in));
    }
    return f;
}

// Exact products, the gain applied as a real factor: no shift, no rounding.
double ideal_table(const TableFilter &f, const std::vector<int16_t> &x, int64_t m) {
    const int64_t u = m * f.in * f.q / f.out;  // the instant, in table steps from input frame 0
    const int64_t cur = (u + f.q - 1) / f.q;
    double acc = 0;
    for (int64_t j = cur - f.taps; j < cur + f.taps; ++j) {
        if (j < 0 || j >= static_cast<int64_t>(x.size())) continue;
        acc += static_cast<double>(f.table[18 * f.p - std::llabs(j * f.q - u)]) * x[j];
    }
    return acc * f.gain / 16384.0 / 32768.0;
}

// The arbitrary path's filter: the prototype every fifth SRCTable3 point from
// the centre (256 points per input frame at unit scale), read at any distance
// by linear interpolation, stretched by in / out when downsampling. Output m
// falls m * step / 2^15 - 1 input frames after input frame 0, step being the
// Q15 ratio the path advances by.
struct ArbFilter {
    int64_t step, scale;
    double gain;
    uint32_t need;
};

ArbFilter arb_filter(uint32_t in, uint32_t out) {
    ArbFilter f{};
    f.step = static_cast<int64_t>((uint64_t{in} * 65536 + out) / (2ull * out));
    f.scale = static_cast<int64_t>((uint64_t{std::min(in, out)} * 65536 + in) / (2ull * in));
    f.gain = out >= in ? 16008.0 : static_cast<double>((in + 2ull * out * 16008) / (2ull * in));
    const uint64_t widest = static_cast<uint64_t>(std::max<int64_t>(f.step, 32768));
    f.need = static_cast<uint32_t>((widest * 70) >> 16) + 2;
    return f;
}

int32_t prototype_point(int64_t j) { return j <= 4352 ? SRCTable3[23040 - 5 * j] : 0; }

// The prototype interpolated in double at the exact distance of each sample,
// on both sides as far as the prototype reaches.
double ideal_arb_interpolated(const ArbFilter &f, const std::vector<int16_t> &x, int64_t m) {
    const int64_t instant = m * f.step - 32768;  // Q15 input frames from input frame 0
    double acc = 0;
    auto tap = [&](int64_t i) {
        const double r =
            static_cast<double>(std::llabs(i * 32768 - instant)) * f.scale / 32768.0 / 128.0;
        if (r >= 4353) return false;
        if (i >= 0 && i < static_cast<int64_t>(x.size())) {
            const int64_t i0 = static_cast<int64_t>(r);
            const double c =
                prototype_point(i0) + (r - i0) * (prototype_point(i0 + 1) - prototype_point(i0));
            acc += c * x[i];
        }
        return true;
    };
    const int64_t below = instant >= 0 ? instant / 32768 : -((-instant + 32767) / 32768);
    for (int64_t i = below; tap(i); --i) {
    }
    for (int64_t i = below + 1; tap(i); ++i) {
    }
    return acc * f.gain / 16384.0 / 32768.0;
}

// The same sum with each coefficient as the path forms it in both widths:
// distances in 1/128 of a point, rounded down, the interpolated value rounded
// down, the outermost point taken whole on the earlier side only. What is
// left between this and a kernel's output is that kernel's arithmetic.
double ideal_arb_with_path_coefficients(const ArbFilter &f, const std::vector<int16_t> &x,
                                        int64_t m) {
    const int64_t k = (m * f.step) >> 15;     // the first input frame after the instant
    const int64_t frac = (m * f.step) & 32767;
    auto coefficient = [](int64_t q) {
        const int64_t i = q >> 7;
        const int64_t next = i < 4352 ? prototype_point(i + 1) : 2 * prototype_point(i);
        return static_cast<double>(prototype_point(i) + (((q & 127) * (next - prototype_point(i))) >> 7));
    };
    double acc = 0;
    int64_t i = k - 1;
    for (int64_t q = frac * f.scale / 32768; q < 4353 * 128; q += f.scale, --i) {
        if (i >= 0) acc += coefficient(q) * x[i];
    }
    i = k;
    for (int64_t q = (32768 - frac) * f.scale / 32768; q < 4352 * 128; q += f.scale, ++i) {
        if (i < static_cast<int64_t>(x.size())) acc += coefficient(q) * x[i];
    }
    return acc * f.gain / 16384.0 / 32768.0;
}

struct Ideal {
    const char *name;
    bool arbitrary;
    double (*table)(const TableFilter &, const std::vector<int16_t> &, int64_t);
    double (*arb)(const ArbFilter &, const std::vector<int16_t> &, int64_t);
    // Whether the ideal uses exactly the coefficients the kernels use, so
    // that only the kernels' arithmetic separates them from it.
    bool same_coefficients;
};

const Ideal kIdeals[] = {
    {"table filter", false, ideal_table, nullptr, true},
    {"interpolated prototype", true, nullptr, ideal_arb_interpolated, false},
    {"path coefficients", true, nullptr, ideal_arb_with_path_coefficients, true},
};

// RMS distance of each format's output from a double-precision evaluation of
// the filter, in 16-bit steps, over a few thousand outputs of noise (mono) and
// of noise and a sine (stereo). Largest values found over 150 seeds,
// 16-bit / 32-bit:
//   table paths, all three pairs:             0.30 / 0.0000044 (the 32-bit
//                                             rounding itself, about 2^-16 / sqrt(12))
//   arbitrary, against the path coefficients: 0.90 / 0.0000044
//   arbitrary, against the interpolated prototype, mono: 1.07 / 0.59
//   the same, stereo:                         1.64 / 1.37
// Against the interpolated prototype both widths share the coefficients'
// rounding (each tap's coefficient is up to one unit low), which weighs
// most on the low-frequency sine; the 16-bit kernel adds its own on top.
TEST(FormatAgreement, ThirtyTwoBitOutputIsCloserToTheIdealFilter) {
    const uint64_t seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const Signal signal = make_signal(seed);
    for (const Path &path : kPaths) {
        if (path.kind == Kind::Equal || path.retune_to != 0) continue;
        const bool arbitrary = path.kind == Kind::Arbitrary;
        const TableFilter tf = table_filter(path.in_rate, path.out_rate);
        const ArbFilter af = arb_filter(path.in_rate, path.out_rate);
        // The leading zero frames: hist_need, T + 1 on the table path.
        const uint32_t need = arbitrary ? af.need : static_cast<uint32_t>(tf.taps) + 1;
        for (uint32_t ch : {1u, 2u}) {
            const std::vector<int16_t> input = input_block(signal, ch);
            Stream s16(path.in_rate, path.out_rate, ch, ch, 0, input);
            Stream s32(path.in_rate, path.out_rate, ch, ch, 1, input);
            run(path, s16, s32);
            const uint32_t common = std::min(s16.frames(), s32.frames());
            ASSERT_GT(common, need + 3000) << path.name;
            for (uint32_t c = 0; c < ch; ++c) {
                for (uint32_t n = 0; n < need; ++n) {
                    ASSERT_EQ(s16.sample(n, c), 0) << path.name << ", leading zero frame " << n;
                    ASSERT_EQ(s32.sample(n, c), 0) << path.name << ", leading zero frame " << n;
                }
            }
            for (const Ideal &ideal : kIdeals) {
                if (ideal.arbitrary != arbitrary) continue;
                SCOPED_TRACE(testing::Message() << path.name << ", " << ch << " channel(s), against the "
                                                << ideal.name);
                double e16 = 0, e32 = 0, worst32 = 0;
                for (uint32_t c = 0; c < ch; ++c) {
                    const std::vector<int16_t> &x = c == 0 ? signal.left : signal.right;
                    for (uint32_t n = need; n < common; ++n) {
                        const double want = arbitrary ? ideal.arb(af, x, n - need)
                                                      : ideal.table(tf, x, n - need);
                        const double d16 = s16.sample(n, c) - want;
                        const double d32 = s32.sample(n, c) / 65536.0 - want;
                        e16 += d16 * d16;
                        e32 += d32 * d32;
                        worst32 = std::max(worst32, std::fabs(d32));
                    }
                }
                const double count = static_cast<double>(common - need) * ch;
                const double rms16 = std::sqrt(e16 / count);
                const double rms32 = std::sqrt(e32 / count);
                EXPECT_LT(rms32, rms16);
                if (ideal.same_coefficients) {
                    // 32 bits: samples staged as multiples of 2^16 leave the
                    // shift by 14 nothing to drop, so only the final rounding
                    // remains, half a 32-bit unit (2^-17 of a step) at most.
                    // 16 bits: its shifts and rounding stay under a step.
                    EXPECT_LE(worst32, (1 + 1e-9) / 131072);
                    EXPECT_LT(rms16, 1.0);
                }
                RecordProperty(std::string(path.name) + (ch == 1 ? " mono, " : " stereo, ") +
                                   ideal.name,
                               std::to_string(rms16) + " / " + std::to_string(rms32));
            }
        }
    }
}

}  // namespace
