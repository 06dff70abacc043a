// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Input and output blocks at any address: every format, channel layout and
// path gives the same bytes from blocks at odd and otherwise misaligned
// addresses as from aligned ones. Under UBSan (the sanitizer build) any
// misaligned load or store in the library fails this test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "roduvivir32.h"

namespace {

struct Pair {
    uint32_t in_rate, out_rate;
    const char *name;
};

// Equal rates (interpolation or bypass), a table pair each way, an arbitrary pair.
constexpr Pair kPairs[] = {
    {48000, 48000, "equal"},
    {44100, 48000, "table up"},
    {48000, 32000, "table down"},
    {44100, 47952, "arbitrary"},
};

// Input bytes that are valid samples of every format: 24-bit values in the
// low bits of each 32-bit word, any 16-bit value in each 16-bit word.
std::vector<unsigned char> test_input(std::size_t bytes) {
    std::vector<unsigned char> x(bytes);
    uint32_t state = 12345;
    for (std::size_t i = 0; i < bytes; ++i) {
        state = state * 1664525u + 1013904223u;
        x[i] = static_cast<unsigned char>(state >> 24);
    }
    for (std::size_t i = 3; i < bytes; i += 4) x[i] = (x[i - 1] & 0x80) ? 0xFF : 0x00;
    return x;
}

struct StreamRun {
    std::vector<unsigned char> out;
    std::vector<int32_t> results;
};

// Streams `in` through a fresh instance (or wrapper) in uneven blocks, with
// the input and output blocks `in_skew` and `out_skew` bytes past an 8-byte
// boundary.
StreamRun stream(const Zelvor_Param &p, bool wrapper, const std::vector<unsigned char> &in,
           std::size_t in_skew, std::size_t out_skew) {
    uint32_t size = 0, scratch_size = 0;
    if (wrapper) {
        Zelvor_MultiChannel_GetBufferSize(&size, &scratch_size, &p);
    } else {
        Zelvor_GetBufferSize(&size, &scratch_size, &p);
    }
    std::vector<uint64_t> buffer(size / 8 + 1), scratch(scratch_size / 8 + 1);
    void *handle = nullptr;
    const int32_t opened = wrapper ? Zelvor_MultiChannel_Open(&handle, buffer.data(), &p)
                                   : Zelvor_Open(&handle, buffer.data(), &p);
    EXPECT_EQ(opened, 0);

    std::vector<uint64_t> in_store(in.size() / 8 + 2);
    unsigned char *in_block = reinterpret_cast<unsigned char *>(in_store.data()) + in_skew;
    std::memcpy(in_block, in.data(), in.size());
    const std::size_t room = 4 * in.size() + 4096;
    std::vector<uint64_t> out_store(room / 8 + 2);
    unsigned char *out_block = reinterpret_cast<unsigned char *>(out_store.data()) + out_skew;

    StreamRun run;
    std::size_t taken = 0;
    // Whole frames of every format and layout (multiples of 24 bytes).
    const uint32_t blocks[] = {24, 1008, 336, 4080, 72};
    for (unsigned k = 0; taken < in.size(); ++k) {
        uint32_t in_bytes = static_cast<uint32_t>(std::min<std::size_t>(blocks[k % 5], in.size() - taken));
        uint32_t out_bytes = static_cast<uint32_t>(std::min<std::size_t>(3 * in_bytes + 512, 16384));
        const int32_t used =
            wrapper ? Zelvor_MultiChannel_Process(handle, scratch.data(), in_block + taken,
                                                  &in_bytes, out_block, &out_bytes)
                    : Zelvor_Process(handle, nullptr, in_block + taken, &in_bytes, out_block,
                                     &out_bytes);
        run.results.push_back(used);
        run.out.insert(run.out.end(), out_block, out_block + out_bytes);
        if (used <= 0 && out_bytes == 0) break;  // a stuck stream ends the run
        taken += static_cast<std::size_t>(used);
    }
    return run;
}

TEST(UnalignedBlocks, SameBytesAtEveryAddress) {
    const std::vector<unsigned char> input = test_input(24000);
    struct Channels {
        uint32_t in, out;
        bool wrapper;
    };
    const Channels layouts[] = {{1, 1, false}, {1, 2, false}, {2, 1, false}, {2, 2, false},
                                {3, 3, true}};
    const std::size_t skews[][2] = {{1, 1}, {1, 3}, {2, 6}, {3, 2}, {5, 7}};
    for (const Pair &pair : kPairs) {
        for (uint32_t format = 0; format <= 3; ++format) {
            for (const Channels &ch : layouts) {
                const Zelvor_Param p{pair.in_rate, ch.in, pair.out_rate, ch.out, format};
                const StreamRun aligned = stream(p, ch.wrapper, input, 0, 0);
                ASSERT_GT(aligned.out.size(), 1000u);
                for (const auto &skew : skews) {
                    SCOPED_TRACE(testing::Message()
                                 << pair.name << ", format " << format << ", " << ch.in << " -> "
                                 << ch.out << " channels, input +" << skew[0] << ", output +"
                                 << skew[1]);
                    const StreamRun skewed = stream(p, ch.wrapper, input, skew[0], skew[1]);
                    EXPECT_EQ(skewed.results, aligned.results);
                    EXPECT_EQ(skewed.out, aligned.out);
                }
            }
        }
    }
}

}  // namespace
