// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Staging conversion of input frames into the history: the scaling of each
// 32-bit format, the overflow-free stereo-to-mono mix, and the exact number of
// history samples each layout writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "interface/staging.h"
#include "roduvivir32.h"

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kGuard = 0x5A5A5A5A;

int32_t word(uint32_t bits) { return static_cast<int32_t>(bits); }

// Runs stage_frames into a history with guard samples behind the expected
// output, and checks that nothing past the expected samples changed.
template <unsigned Shift, class In>
std::vector<int32_t> stage(const std::vector<In> &in, uint32_t frames, uint32_t in_ch,
                           uint32_t out_ch) {
    const uint32_t samples = (in_ch == 2 && out_ch == 2) ? 2 * frames : frames;
    std::vector<int32_t> h(samples + 8, kGuard);
    roduvivir::stage_frames<Shift>(in.data(), h.data(), frames, in_ch, out_ch);
    for (uint32_t i = samples; i < h.size(); ++i) {
        EXPECT_EQ(h[i], kGuard) << "history sample " << i << " written past " << samples;
    }
    h.resize(samples);
    return h;
}

// The mix rule restated with 32-bit modular arithmetic only:
// low32(floor((a + b) * 2^s / 2)). For s >= 1 the halving is exact, so it is
// the low 32 bits of (a + b) * 2^(s - 1), which only depend on a + b modulo
// 2^32. For s = 0 it is the floor of the mean: both halves floored, plus one
// when both dropped a one.
int32_t reference_mix(int32_t a, int32_t b, unsigned s) {
    if (s == 0) return (a >> 1) + (b >> 1) + (a & b & 1);
    const uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
    return static_cast<int32_t>(sum << (s - 1));
}

// low32(x * 2^s), the same modular view.
int32_t reference_scale(int32_t x, unsigned s) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) << s);
}

// ---- pcm_format 1: 16-bit samples scaled by 2^16 ---------------------------

TEST(StagingFormat1, ScalesEachSampleByTwoToTheSixteen) {
    const std::vector<int16_t> in = {-32768, 32767, 0, -1, 1, 1000};
    const std::vector<int32_t> want = {kMin, 2147418112, 0, -65536, 65536, 65536000};
    // Mono to mono and mono to stereo stage one sample per frame.
    EXPECT_EQ(stage<16>(in, 6, 1, 1), want);
    EXPECT_EQ(stage<16>(in, 6, 1, 2), want);
    // Stereo to stereo: three frames, both samples of each.
    EXPECT_EQ(stage<16>(in, 3, 2, 2), want);
}

TEST(StagingFormat1, MixesPairsExactlyAsTheirSumTimesTwoToTheFifteen) {
    const std::vector<int16_t> in = {1000, -3000, -32768, -32768, 32767, 32767,
                                     32767, -32768, -1, 0, 1, 0};
    const std::vector<int32_t> want = {
        -65536000,       // (1000 - 3000) * 32768
        kMin,            // the most negative pair still fits
        2147418112,      // 65534 * 32768
        -32768,          // odd sums are exact: no rounding at this shift
        -32768,
        32768,
    };
    EXPECT_EQ(stage<16>(in, 6, 2, 1), want);
}

// ---- pcm_format 2: 24-bit values in 32-bit words scaled by 2^8 -------------

TEST(StagingFormat2, ShiftsWordsLeftByEightSoTheTopByteDropsOut) {
    const std::vector<int32_t> in = {0x00400000, word(0x12800000), word(0xFF800000),
                                     0x007FFFFF, word(0xFFFFFFFF), word(0xA5000001)};
    const std::vector<int32_t> want = {0x40000000, word(0x80000000), word(0x80000000),
                                       word(0x7FFFFF00), -256, 256};
    EXPECT_EQ(stage<8>(in, 6, 1, 1), want);
    EXPECT_EQ(stage<8>(in, 6, 1, 2), want);
    EXPECT_EQ(stage<8>(in, 3, 2, 2), want);
}

TEST(StagingFormat2, MixesTheSignedWordSumTimes128KeepingTheLow32Bits) {
    const std::vector<int32_t> in = {
        0x00400000, 0x00400000,              // 2^23 * 128 = 2^30
        word(0xFF800000), word(0xFF800000),  // both -2^23: -2^31
        0x007FFFFF, word(0xFF800000),        // -1 * 128
        word(0x12800000), word(0x12800000),  // 0x25000000 * 128 = 0x12'8000'0000
        word(0xFF400000), 0x00400000,        // top byte not a sign extension: -2^23 * 128
        word(0x7F800000), word(0x7F800000),  // 33-bit sum 0xFF000000 * 128 = 0x7F'8000'0000
        word(0x80000000), word(0x80000000),  // -2^32 * 128: nothing left in the low bits
    };
    const std::vector<int32_t> want = {
        0x40000000,       word(0x80000000), -128, word(0x80000000),
        word(0xC0000000), word(0x80000000), 0,
    };
    EXPECT_EQ(stage<8>(in, 7, 2, 1), want);
}

// ---- pcm_format 3: 32-bit samples as they are --------------------------------

TEST(StagingFormat3, CopiesSamplesUnchanged) {
    const std::vector<int32_t> in = {kMin, kMax, 0, -1, 12345678, -87654321};
    EXPECT_EQ(stage<0>(in, 6, 1, 1), in);
    EXPECT_EQ(stage<0>(in, 6, 1, 2), in);
    EXPECT_EQ(stage<0>(in, 3, 2, 2), in);
}

TEST(StagingFormat3, MixesToTheMeanRoundedTowardMinusInfinityWithoutOverflow) {
    const std::vector<int32_t> in = {-1, 0, kMax, kMax, kMin, kMin, kMax, kMin,
                                     1, 0, -3, 0, kMax, kMax - 1, kMin, kMin + 1};
    const std::vector<int32_t> want = {-1, kMax, kMin, -1, 0, -2, kMax - 1, kMin};
    EXPECT_EQ(stage<0>(in, 8, 2, 1), want);
}

// The 16-bit driver stages through the same template at shift 0 into 16 bits.
TEST(StagingFormat0, MixesSixteenBitPairsToTheFlooredMean) {
    const std::vector<int16_t> in = {-3, 0, 32767, 32767, -32768, -32768, 32767, -32768, 3, 0};
    const std::vector<int16_t> want = {-2, 32767, -32768, -1, 1};
    std::vector<int16_t> h(want.size() + 4, 0x5A5A);
    roduvivir::stage_frames<0>(in.data(), h.data(), 5, 2, 1);
    EXPECT_EQ(std::vector<int16_t>(h.begin(), h.begin() + 5), want);
    for (size_t i = want.size(); i < h.size(); ++i) EXPECT_EQ(h[i], 0x5A5A) << "sample " << i;
}

TEST(Staging, ZeroFramesWriteNothing) {
    const std::vector<int32_t> in = {1, 2};
    for (uint32_t in_ch : {1u, 2u}) {
        for (uint32_t out_ch : {1u, 2u}) {
            EXPECT_TRUE((stage<8>(in, 0, in_ch, out_ch).empty()));
        }
    }
}

// ---- Random sweep against the modular restatement --------------------------

template <unsigned Shift, class In>
void sweep(std::mt19937_64 &rng, uint32_t frames) {
    std::vector<In> in(2 * frames);
    for (In &v : in) v = static_cast<In>(rng());
    SCOPED_TRACE(testing::Message() << "shift " << Shift << ", " << sizeof(In) * 8 << "-bit input");

    const std::vector<int32_t> mono = stage<Shift>(in, 2 * frames, 1, 1);
    const std::vector<int32_t> dup = stage<Shift>(in, 2 * frames, 1, 2);
    const std::vector<int32_t> stereo = stage<Shift>(in, frames, 2, 2);
    const std::vector<int32_t> mixed = stage<Shift>(in, frames, 2, 1);
    for (uint32_t i = 0; i < 2 * frames; ++i) {
        const int32_t want = reference_scale(in[i], Shift);
        ASSERT_EQ(mono[i], want) << "sample " << i << " = " << int64_t{in[i]};
        ASSERT_EQ(dup[i], want) << "sample " << i;
        ASSERT_EQ(stereo[i], want) << "sample " << i;
    }
    for (uint32_t i = 0; i < frames; ++i) {
        ASSERT_EQ(mixed[i], reference_mix(in[2 * i], in[2 * i + 1], Shift))
            << "pair (" << int64_t{in[2 * i]} << ", " << int64_t{in[2 * i + 1]} << ")";
    }
}

TEST(Staging, RandomWordsFollowTheRuleInEveryLayout) {
    const uint64_t seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    // Odd counts leave a tail after any vector-width blocking.
    for (uint32_t frames : {1u, 7u, 1023u}) {
        sweep<16, int16_t>(rng, frames);
        sweep<8, int32_t>(rng, frames);
        sweep<0, int32_t>(rng, frames);
    }
}

// ---- Through the 32-bit driver ---------------------------------------------

// At equal rates the 32-bit driver passes staged samples through the copy
// kernel after one zero frame, so its output shows the staging of every
// input frame, here over several stages and calls.
TEST(StagingThroughTheDriver, EqualRateOutputIsTheStagedInputDelayedByOneFrame) {
    const uint64_t seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 rng(seed);
    constexpr uint32_t kFrames = 2500;
    for (uint32_t format : {1u, 2u, 3u}) {
        for (uint32_t in_ch : {1u, 2u}) {
            for (uint32_t out_ch : {1u, 2u}) {
                SCOPED_TRACE(testing::Message() << "format " << format << ", " << in_ch << " -> "
                                                << out_ch);
                const Zelvor_Param param = {48000, in_ch, 48000, out_ch, format};
                uint32_t size = 0, scratch = 0;
                ASSERT_EQ(Zelvor_GetBufferSize(&size, &scratch, &param), 0);
                std::vector<uint64_t> buffer((size + 7) / 8);
                void *handle = nullptr;
                ASSERT_EQ(Zelvor_Open(&handle, buffer.data(), &param), 0);

                // Input samples as 32-bit words (format 1 takes their low 16 bits).
                std::vector<int32_t> words(kFrames * in_ch);
                for (int32_t &w : words) w = static_cast<int32_t>(rng());
                std::vector<int16_t> halves(words.begin(), words.end());
                const unsigned shift = format == 1 ? 16 : format == 2 ? 8 : 0;
                const uint32_t in_sample = format == 1 ? 2 : 4;
                const unsigned char *in = format == 1
                                              ? reinterpret_cast<const unsigned char *>(halves.data())
                                              : reinterpret_cast<const unsigned char *>(words.data());

                std::vector<int32_t> out((kFrames + 1) * out_ch);
                uint32_t taken = 0, made = 0;
                while (taken < kFrames) {
                    const uint32_t offer = std::min<uint32_t>(700, kFrames - taken);
                    const uint32_t room = std::min<uint32_t>(600, kFrames + 1 - made);
                    uint32_t in_bytes = offer * in_ch * in_sample;
                    uint32_t out_bytes = room * out_ch * 4;
                    const int32_t used = Zelvor_Process(handle, nullptr, in + taken * in_ch * in_sample,
                                                        &in_bytes, out.data() + made * out_ch,
                                                        &out_bytes);
                    ASSERT_GT(used, 0);
                    taken += static_cast<uint32_t>(used) / (in_ch * in_sample);
                    made += out_bytes / (out_ch * 4);
                }
                ASSERT_EQ(made, kFrames);  // the last input frame stays as look-ahead

                for (uint32_t c = 0; c < out_ch; ++c) EXPECT_EQ(out[c], 0) << "leading zero frame";
                for (uint32_t n = 1; n < made; ++n) {
                    const uint32_t i = n - 1;
                    for (uint32_t c = 0; c < out_ch; ++c) {
                        int32_t want;
                        const int32_t a = format == 1 ? halves[i * in_ch] : words[i * in_ch];
                        if (in_ch == 1) {
                            want = reference_scale(a, shift);
                        } else if (out_ch == 2) {
                            want = reference_scale(format == 1 ? halves[i * 2 + c] : words[i * 2 + c],
                                                   shift);
                        } else {
                            const int32_t b = format == 1 ? halves[i * 2 + 1] : words[i * 2 + 1];
                            want = reference_mix(a, b, shift);
                        }
                        ASSERT_EQ(out[n * out_ch + c], want) << "output frame " << n << ", channel " << c;
                    }
                }
            }
        }
    }
}

}  // namespace
