// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Block partition does not change the output: on every path, channel
// combination and format, a random stream cut into random input blocks and
// output rooms (tiny ones included) yields exactly the bytes the same stream
// gives in one large call. Every call also keeps the count rules, writes
// nothing beyond its output block or the working buffer, and leaves in the
// history exactly the frames it staged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>

#include "driver_harness.h"
#include "roduvivir32.h"

namespace drive {
namespace {

enum class PathKind { Equal, Table, Arbitrary };

struct Path {
    const char *name;
    uint32_t in, out;
    PathKind kind;
};

const Path kPaths[] = {
    {"equal", 48000, 48000, PathKind::Equal},
    {"table_up", 44100, 48000, PathKind::Table},
    {"table_up", 16000, 48000, PathKind::Table},
    {"table_down", 48000, 44100, PathKind::Table},
    {"table_down", 48000, 16000, PathKind::Table},
    {"arbitrary_up", 44100, 47952, PathKind::Arbitrary},
    {"arbitrary_down", 48000, 44056, PathKind::Arbitrary},
    {"arbitrary_down", 48000, 25000, PathKind::Arbitrary},
};

struct Channels {
    uint32_t in, out;
};
const Channels kChannels[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}};

constexpr uint32_t kFrames = 3000;
constexpr uint64_t kSeed = 0x5EED0B10C5ull;

using Case = std::tuple<size_t, size_t, uint32_t>;  // path, channels, format

class BlockPartition : public ::testing::TestWithParam<Case> {};

// A block size in frames: a third of the draws are 1 to 3 frames.
uint32_t draw_frames(Rng &rng, uint32_t most) {
    return rng.between(0, 2) == 0 ? rng.between(1, 3) : rng.between(1, most);
}

TEST_P(BlockPartition, RandomBlocksGiveTheSameBytesAsOneCall) {
    const auto [pi, ci, format] = GetParam();
    const Path &path = kPaths[pi];
    const Channels ch = kChannels[ci];
    const Layout l{format, ch.in, ch.out};
    const uint64_t seed = kSeed + 1000 * pi + 10 * ci + format;
    SCOPED_TRACE(testing::Message() << path.in << " -> " << path.out << ", " << ch.in << " -> "
                                    << ch.out << " channels, format " << format << ", seed " << seed);

    Bytes input = random_input(l, kFrames, seed);
    const uint32_t total = static_cast<uint32_t>(input.size());
    input.resize(input.size() + l.in_frame(), 0x5A);  // partial-frame bytes past the end

    Converter whole(path.in, path.out, ch.in, ch.out, format);
    const Zelvor_Instance *wi = whole.inst();
    ASSERT_EQ(wi->same_rate == 1, path.kind == PathKind::Equal);
    ASSERT_EQ(wi->arb_active == 1, path.kind == PathKind::Arbitrary);
    const uint32_t need = wi->hist_need;
    const uint32_t big_room =
        static_cast<uint32_t>(uint64_t{kFrames} * path.out / path.in) + 2 * need + 64;
    const Call ref = whole.process(input.data(), total, big_room * l.out_frame());
    ASSERT_EQ(static_cast<uint32_t>(ref.result), total);
    ASSERT_LT(ref.out.size(), uint64_t{big_room} * l.out_frame()) << "room ran out";

    Converter c(path.in, path.out, ch.in, ch.out, format);
    StagedStream staged(c, input);
    Rng rng(seed);
    Bytes out;
    uint64_t offset = 0;
    // The last frame waits for a final call with ample room, so that both runs
    // end at the same window.
    const uint64_t last = total - l.in_frame();
    for (uint32_t calls = 0; offset < last; ++calls) {
        ASSERT_LT(calls, 20000u) << "no progress";
        uint32_t room = draw_frames(rng, 300);
        if (out.empty()) room = std::max(room, need);  // the leading zeros must fit
        const uint64_t whole_in = std::min<uint64_t>(uint64_t{draw_frames(rng, 400)} * l.in_frame(),
                                                     last - offset);
        const uint32_t in_bytes =
            static_cast<uint32_t>(whole_in) + rng.between(0, l.in_frame() - 1);
        const uint32_t room_bytes = room * l.out_frame() + rng.between(0, l.out_frame() - 1);
        SCOPED_TRACE(testing::Message() << "call " << calls << ": " << in_bytes << " bytes in, "
                                        << room_bytes << " bytes of room");
        const Call r = c.process(input.data() + offset, in_bytes, room_bytes);
        ASSERT_FALSE(HasFailure());
        offset += static_cast<uint32_t>(r.result);
        staged.consumed(static_cast<uint32_t>(r.result));
        out.insert(out.end(), r.out.begin(), r.out.end());
        staged.expect_history(c);
        ASSERT_FALSE(HasFatalFailure());
    }
    const Call end = c.process(input.data() + offset, static_cast<uint32_t>(total - offset),
                               big_room * l.out_frame());
    EXPECT_EQ(offset + static_cast<uint32_t>(end.result), total);
    out.insert(out.end(), end.out.begin(), end.out.end());

    ASSERT_EQ(out.size(), ref.out.size());
    const auto diff = std::mismatch(out.begin(), out.end(), ref.out.begin());
    EXPECT_TRUE(diff.first == out.end())
        << "first difference at output frame " << (diff.first - out.begin()) / l.out_frame();
}

std::string case_name(const ::testing::TestParamInfo<Case> &info) {
    const auto [pi, ci, format] = info.param;
    const Path &p = kPaths[pi];
    return std::string(p.name) + "_" + std::to_string(p.in) + "_" + std::to_string(p.out) + "_" +
           std::to_string(kChannels[ci].in) + "to" + std::to_string(kChannels[ci].out) +
           "_format" + std::to_string(format);
}

INSTANTIATE_TEST_SUITE_P(AllPaths, BlockPartition,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kPaths)),
                                            ::testing::Range<size_t>(0, std::size(kChannels)),
                                            ::testing::Values(0u, 1u, 2u, 3u)),
                         case_name);

}  // namespace
}  // namespace drive
