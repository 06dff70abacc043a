// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Retuning mid-stream: from a table pair to an arbitrary pair, on to equal
// rates and back to the table pair. Each glide runs over 20 ms of output with
// the ratio moving one step per output frame, the read position passes from
// kernel to kernel through frac_pos (and phase), and a full-scale sine comes
// out without a step larger than twice the largest step of the steady state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "driver_harness.h"
#include "roduvivir32.h"
#include "roduvivir32_instance.h"

namespace drive {
namespace {

constexpr uint32_t kQ25 = 1u << 25;
constexpr uint32_t kOutRate = 48000;
constexpr uint32_t kGlideFrames = kOutRate * 20 / 1000;

struct Variant {
    uint32_t format, channels;
};

class Retune : public ::testing::TestWithParam<Variant> {
protected:
    Retune()
        : layout_{GetParam().format, GetParam().channels, GetParam().channels},
          c_(44100, kOutRate, layout_.in_ch, layout_.out_ch, layout_.format),
          input_(sine_input(layout_, 40000, 160.0)) {}

    Zelvor_Instance *inst() { return c_.inst(); }
    size_t frames_out() const { return y_.size() / layout_.out_ch; }
    bool copies() const { return Zelvor_InstancePath(inst_const()) == ZELVOR_PATH_BYPASS; }
    const Zelvor_Instance *inst_const() const { return c_.inst(); }

    // One call with `room` frames of room, offered about what it needs so the
    // history stays short (at least one frame: an empty call does nothing).
    Call call(uint32_t room) {
        const uint32_t fill = inst()->hist_fill;
        const uint32_t base = inst()->hist_base;
        const uint32_t ahead = fill > base ? fill - base : 0;
        const uint32_t want = 2 * room + 2 * inst()->hist_need + 8;
        const uint32_t frames = want > ahead ? want - ahead : 1;
        const uint64_t bytes = std::min<uint64_t>(uint64_t{frames} * layout_.in_frame(),
                                                  input_.size() - offset_);
        EXPECT_GT(bytes, 0u) << "test input exhausted";
        const Call r = c_.process(input_.data() + offset_, static_cast<uint32_t>(bytes),
                                  room * layout_.out_frame());
        offset_ += static_cast<uint32_t>(r.result);
        const std::vector<int64_t> s = samples_of(r.out, layout_.format);
        y_.insert(y_.end(), s.begin(), s.end());
        return r;
    }

    // Steady conversion on the current path for `outputs` frames. On the table
    // path frac_pos moves by cur_ratio per kernel output; at equal rates it
    // stays (16-bit, ratio exactly 1) or the copy leaves the whole position.
    void steady(uint32_t outputs) {
        const size_t start = frames_out();
        while (frames_out() - start < outputs && !HasFailure()) {
            const Zelvor_Path path = Zelvor_InstancePath(inst());
            const bool zeros_due = inst()->first_block == 1;
            const Position before = position_of(inst());
            const Call r = call(64);
            uint64_t written = r.out.size() / layout_.out_frame();
            if (zeros_due && written > 0) written -= inst()->hist_need;
            EXPECT_EQ(inst()->gliding == 1, copies()) << "steady stages must not glide";
            if (path == ZELVOR_PATH_TABLE) {
                EXPECT_EQ(inst()->frac_pos,
                          static_cast<uint32_t>((before.frac_pos + uint64_t{before.cur_ratio} * written) % kQ25));
            } else if (copies()) {
                EXPECT_EQ(position_of(inst()), before);
            } else if (path == ZELVOR_PATH_INTERPOLATION) {
                EXPECT_EQ(inst()->frac_pos, before.frac_pos);
            } else {
                EXPECT_EQ(inst()->frac_pos % 1024, 0u) << "the arbitrary kernel keeps a Q15 fraction";
            }
        }
        steady_.push_back({start + 100, frames_out()});
    }

    // Retunes and runs the glide one output frame per call, checking each
    // frame's ratio and position against the glide rule.
    void glide(uint32_t new_rate) {
        ASSERT_EQ(Zelvor_SetSamplingRate(c_.handle(), new_rate), 0);
        ASSERT_EQ(inst()->gliding, 1u);
        ASSERT_EQ(inst()->glide_left, kGlideFrames);
        if (copies()) return;  // equal rates copy at once; the glide stays flagged
        uint32_t frames = 0;
        while (inst()->gliding == 1 && !HasFailure()) {
            ASSERT_LT(frames, 2 * kGlideFrames);
            const Position before = position_of(inst());
            const uint32_t target = inst()->target_ratio;
            const int32_t step = inst()->ratio_step;
            const Call r = call(1);
            if (r.out.empty()) {
                EXPECT_EQ(inst()->cur_ratio, before.cur_ratio);
                EXPECT_EQ(inst()->glide_left, before.glide_left);
                continue;
            }
            ++frames;
            uint32_t ratio = target;
            if (before.glide_left > 0) {
                const uint32_t lo = std::min(before.cur_ratio, target);
                const uint32_t hi = std::max(before.cur_ratio, target);
                ratio = std::clamp(before.cur_ratio + static_cast<uint32_t>(step), lo, hi);
            }
            ASSERT_EQ(inst()->cur_ratio, ratio) << "glide frame " << frames;
            ASSERT_EQ(inst()->glide_left, before.glide_left > 0 ? before.glide_left - 1 : 0);
            ASSERT_EQ(inst()->frac_pos, (before.frac_pos + ratio) % kQ25) << "glide frame " << frames;
            EXPECT_EQ(inst()->gliding, inst()->glide_left > 0 ? 1u : 0u);
        }
        EXPECT_EQ(frames, kGlideFrames) << "the glide spans 20 ms of output";
        if (Zelvor_InstancePath(inst()) == ZELVOR_PATH_TABLE) {
            // The table kernel takes over at the phase of the glide's position.
            const int64_t q = inst()->phase_count;
            EXPECT_EQ(inst()->phase, static_cast<int32_t>((q * (kQ25 - inst()->frac_pos)) >> 25));
        }
    }

    void expect_continuous() {
        for (uint32_t ch = 0; ch < layout_.out_ch; ++ch) {
            int64_t steady_step = 0;
            for (const auto &[from, to] : steady_) {
                steady_step = std::max(steady_step, largest_step(y_, layout_.out_ch, ch, from, to));
            }
            ASSERT_GT(steady_step, full_scale(layout_.format) / 100);
            int64_t worst = 0;
            size_t at = 0;
            for (size_t f = 201; f < frames_out(); ++f) {
                const int64_t d = std::abs(y_[f * layout_.out_ch + ch] - y_[(f - 1) * layout_.out_ch + ch]);
                if (d > worst) {
                    worst = d;
                    at = f;
                }
            }
            EXPECT_LE(worst, 2 * steady_step) << "channel " << ch << ", output frame " << at;
        }
    }

    Layout layout_;
    Converter c_;
    Bytes input_;
    uint64_t offset_ = 0;
    std::vector<int64_t> y_;
    std::vector<std::pair<size_t, size_t>> steady_;
};

TEST_P(Retune, TableToArbitraryToEqualAndBack) {
    ASSERT_EQ(inst()->arb_active, 0u);
    steady(2000);
    // What the table kernels left is what the glide starts from.
    glide(43000);
    ASSERT_EQ(inst()->arb_active, 1u);
    steady(2000);
    glide(kOutRate);
    ASSERT_EQ(inst()->same_rate, 1u);
    steady(2000);
    if (layout_.format != 0) {
        EXPECT_EQ(inst()->glide_left, kGlideFrames) << "the copy does not count the glide";
    }
    glide(44100);
    ASSERT_EQ(inst()->arb_active, 0u);
    ASSERT_EQ(inst()->same_rate, 0u);
    steady(2000);
    expect_continuous();
}

INSTANTIATE_TEST_SUITE_P(Formats, Retune,
                         ::testing::Values(Variant{0, 1}, Variant{0, 2}, Variant{1, 2}, Variant{3, 1},
                                           Variant{3, 2}),
                         [](const ::testing::TestParamInfo<Variant> &info) {
                             return "format" + std::to_string(info.param.format) + "_" +
                                    std::to_string(info.param.channels) + "ch";
                         });

}  // namespace
}  // namespace drive
