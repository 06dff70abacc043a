// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The bypass copy for equal rates in the 32-bit formats, called directly on an
// opened instance whose history the test fills: what it copies, from where,
// how much, and that it leaves the instance record alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "roduvivir32.h"

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kGuard = 0x5A5A5A5A;

// An equal-rate pcm_format 3 instance with a recognisable history: sample i of
// the history area holds history_value(i), with the full-scale limits among
// the first frames after the base.
class CopyKernel : public testing::Test {
protected:
    static constexpr uint32_t kBase = 5;

    static int32_t history_value(uint32_t i) {
        switch (i % 7) {
            case 0: return kMin;
            case 1: return kMax;
            case 2: return -1;
            default: return static_cast<int32_t>(0x01000193u * (i + 1));
        }
    }

    Zelvor_Instance *open(uint32_t in_ch, uint32_t out_ch) {
        const Zelvor_Param param = {48000, in_ch, 48000, out_ch, 3};
        uint32_t size = 0, scratch = 0;
        EXPECT_EQ(Zelvor_GetBufferSize(&size, &scratch, &param), 0);
        buffer_.assign((size + 7) / 8, 0);
        void *handle = nullptr;
        EXPECT_EQ(Zelvor_Open(&handle, buffer_.data(), &param), 0);
        auto *inst = static_cast<Zelvor_Instance *>(handle);
        samples_per_frame_ = (in_ch == 2 && out_ch == 2) ? 2 : 1;
        auto *h = static_cast<int32_t *>(inst->history);
        for (uint32_t i = 0; i < 1024 * samples_per_frame_; ++i) h[i] = history_value(i);
        // A window away from frame 0 and a glide in flight: the copy must
        // read from hist_base and must not advance any of it.
        inst->hist_base = kBase;
        inst->hist_fill = 200;
        inst->gliding = 1;
        inst->glide_left = 321;
        inst->cur_ratio = 30828134;
        inst->target_ratio = 33554432;
        inst->ratio_step = 2840;
        inst->frac_pos = 12345678;
        inst->phase = 7;
        return inst;
    }

    struct Result {
        uint32_t written;
        uint32_t advanced;
        std::vector<int32_t> out;  // exactly the samples in front of the guards
    };

    // Calls the copy and checks that neither the record nor the history
    // changed and that nothing was written past the reported frames.
    Result copy(Zelvor_Instance *inst, uint32_t frames_in, uint32_t out_frames) {
        const uint32_t out_ch = inst->out_channels;
        std::vector<int32_t> out(out_frames * out_ch + 16, kGuard);
        Zelvor_Instance before;
        std::memcpy(&before, inst, sizeof before);
        std::vector<int32_t> history_before(static_cast<int32_t *>(inst->history),
                                            static_cast<int32_t *>(inst->history) +
                                                1024 * samples_per_frame_);

        uint32_t frames = frames_in;
        const uint32_t written =
            CopyZelvor_32bit(inst, out.data(), out_frames, &frames, inst->in_channels, out_ch);

        EXPECT_EQ(std::memcmp(&before, inst, sizeof before), 0) << "the record changed";
        EXPECT_TRUE(std::equal(history_before.begin(), history_before.end(),
                               static_cast<int32_t *>(inst->history)))
            << "the history changed";
        const size_t used = size_t{written} * out_ch;
        for (size_t i = used; i < out.size(); ++i) {
            EXPECT_EQ(out[i], kGuard) << "output sample " << i << " written past " << used;
        }
        out.resize(used);
        return {written, frames, out};
    }

    std::vector<uint64_t> buffer_;
    uint32_t samples_per_frame_ = 1;
};

// Mono history (mono input, or stereo input mixed on entry) to mono output.
TEST_F(CopyKernel, MonoHistoryCopiesSamplesFromTheBase) {
    for (uint32_t in_ch : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << in_ch << " -> 1");
        Zelvor_Instance *inst = open(in_ch, 1);
        const Result r = copy(inst, 9, 100);
        EXPECT_EQ(r.written, 9u);
        EXPECT_EQ(r.advanced, 9u);
        ASSERT_EQ(r.out.size(), 9u);
        for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(r.out[i], history_value(kBase + i)) << "frame " << i;
    }
}

TEST_F(CopyKernel, StereoHistoryCopiesBothSamplesOfEachFrame) {
    Zelvor_Instance *inst = open(2, 2);
    const Result r = copy(inst, 9, 100);
    EXPECT_EQ(r.written, 9u);
    EXPECT_EQ(r.advanced, 9u);
    ASSERT_EQ(r.out.size(), 18u);
    for (uint32_t i = 0; i < 18; ++i) EXPECT_EQ(r.out[i], history_value(2 * kBase + i)) << "sample " << i;
}

TEST_F(CopyKernel, MonoHistoryToStereoOutputDuplicatesEachSample) {
    Zelvor_Instance *inst = open(1, 2);
    // History a, b from the base; a window of two frames and room for one.
    const int32_t a = history_value(kBase), b = history_value(kBase + 1);
    ASSERT_NE(a, b);
    const Result one = copy(inst, 2, 1);
    EXPECT_EQ(one.written, 1u);
    EXPECT_EQ(one.advanced, 1u);
    EXPECT_EQ(one.out, (std::vector<int32_t>{a, a}));

    const Result all = copy(inst, 9, 100);
    EXPECT_EQ(all.written, 9u);
    ASSERT_EQ(all.out.size(), 18u);
    for (uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(all.out[2 * i], history_value(kBase + i)) << "frame " << i;
        EXPECT_EQ(all.out[2 * i + 1], history_value(kBase + i)) << "frame " << i;
    }
}

// Full-scale samples come out bit for bit: no rounding, gain or clamp between.
TEST_F(CopyKernel, FullScaleSamplesSurvive) {
    for (uint32_t in_ch : {1u, 2u}) {
        for (uint32_t out_ch : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << in_ch << " -> " << out_ch);
            Zelvor_Instance *inst = open(in_ch, out_ch);
            auto *h = static_cast<int32_t *>(inst->history) + kBase * samples_per_frame_;
            const int32_t values[] = {kMin, kMax, kMin + 1, kMax - 1, -1, 0};
            for (uint32_t i = 0; i < 6; ++i) h[i] = values[i];
            const Result r = copy(inst, 6 / samples_per_frame_, 6);
            ASSERT_EQ(r.written, 6 / samples_per_frame_);
            for (uint32_t i = 0; i < r.out.size(); ++i) {
                const int32_t want = samples_per_frame_ == 2 ? values[i] : values[i / out_ch];
                EXPECT_EQ(r.out[i], want) << "sample " << i;
            }
        }
    }
}

// n = min(frames_in, out_frames) in both directions, and nothing at all when
// either is zero.
TEST_F(CopyKernel, CopiesTheSmallerOfWindowAndRoom) {
    struct Case {
        uint32_t frames_in, out_frames, n;
    };
    const Case cases[] = {{0, 0, 0}, {0, 10, 0}, {10, 0, 0}, {1, 1, 1},
                          {3, 10, 3}, {10, 3, 3}, {1000, 1000, 1000}};
    for (uint32_t in_ch : {1u, 2u}) {
        for (uint32_t out_ch : {1u, 2u}) {
            Zelvor_Instance *inst = open(in_ch, out_ch);
            for (const Case &c : cases) {
                SCOPED_TRACE(testing::Message() << in_ch << " -> " << out_ch << ", window "
                                                << c.frames_in << ", room " << c.out_frames);
                const Result r = copy(inst, c.frames_in, c.out_frames);
                EXPECT_EQ(r.written, c.n);
                EXPECT_EQ(r.advanced, c.n);
                if (c.n > 0) {
                    const uint32_t last = c.n - 1;
                    const uint32_t sample = samples_per_frame_ * (kBase + last) + samples_per_frame_ - 1;
                    EXPECT_EQ(r.out.back(), history_value(sample)) << "last frame";
                }
            }
        }
    }
}

}  // namespace
