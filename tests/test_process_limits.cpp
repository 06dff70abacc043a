// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Calls offered 2^31 bytes or more: the result is signed, so one call
// consumes at most the largest whole number of frames below 2^31 bytes and
// reports the rest as not consumed; a success never looks like an error.
// The input is a read-only mapping of zero pages, so 4 GiB cost no memory.
// These runs read 2 GiB each: they are disabled in the default run and run
// as the ctest entry process_limits_long (label long).
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <vector>

#include "roduvivir32.h"

namespace {

constexpr uint64_t kMapped = uint64_t{1} << 32;
constexpr uint32_t kOffered = UINT32_MAX;  // every byte the count can say

class ZeroMapping {
public:
    ZeroMapping()
        : data_(mmap(nullptr, kMapped, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1,
                     0)) {}
    ~ZeroMapping() {
        if (ok()) munmap(data_, kMapped);
    }
    ZeroMapping(const ZeroMapping &) = delete;
    ZeroMapping &operator=(const ZeroMapping &) = delete;
    bool ok() const { return data_ != MAP_FAILED; }
    const void *data() const { return data_; }

private:
    void *data_;
};

struct Case {
    uint32_t out_rate, channels, pcm_format;
    bool multichannel;
    uint32_t in_frame, out_frame;  // bytes
};

// 48000 -> out_rate; the output room is what the consumed input needs and then some.
void expect_capped(const Case &c) {
    SCOPED_TRACE(testing::Message() << "48000 -> " << c.out_rate << ", " << c.channels
                                    << " channels, format " << c.pcm_format
                                    << (c.multichannel ? ", wrapper" : ""));
    ZeroMapping in;
    ASSERT_TRUE(in.ok());
    const Zelvor_Param p{48000, c.channels, c.out_rate, c.channels, c.pcm_format};
    uint32_t size = 0, scratch_size = 0;
    ASSERT_EQ(c.multichannel ? Zelvor_MultiChannel_GetBufferSize(&size, &scratch_size, &p)
                             : Zelvor_GetBufferSize(&size, &scratch_size, &p),
              0);
    std::vector<uint64_t> buffer(size / 8 + 1);
    std::vector<uint64_t> scratch(scratch_size / 8 + 1);
    void *handle = nullptr;
    ASSERT_EQ(c.multichannel ? Zelvor_MultiChannel_Open(&handle, buffer.data(), &p)
                             : Zelvor_Open(&handle, buffer.data(), &p),
              0);

    // The most a call may consume, in whole frames.
    const uint32_t most = INT32_MAX / c.in_frame * c.in_frame;
    const uint64_t out_frames = uint64_t{most} / c.in_frame * c.out_rate / 48000 + 4096;
    std::vector<unsigned char> out(out_frames * c.out_frame);
    uint32_t in_bytes = kOffered;
    uint32_t out_bytes = static_cast<uint32_t>(out.size());
    const int32_t result =
        c.multichannel ? Zelvor_MultiChannel_Process(handle, scratch.data(), in.data(), &in_bytes,
                                                     out.data(), &out_bytes)
                       : Zelvor_Process(handle, nullptr, in.data(), &in_bytes, out.data(),
                                        &out_bytes);
    EXPECT_EQ(result, static_cast<int32_t>(most));
    EXPECT_EQ(uint64_t{in_bytes}, uint64_t{kOffered} - most)
        << "what the call did not take is reported back";
    EXPECT_GT(out_bytes, 0u);
    EXPECT_EQ(out_bytes % c.out_frame, 0u);
}

TEST(ProcessLimits, DISABLED_ConsumesAtMostTwoGiBLessAFrame) {
    const Case cases[] = {
        // 16-bit mono: 2^31 - 2 bytes, the call of the report that returned -2.
        {2000, 1, 0, false, 2, 2},
        // 32-bit stereo consumes what the output room needs: offered ample room.
        {2000, 2, 3, false, 8, 8},
        // The wrapper, three channels of 16-bit: frames of 6 bytes.
        {2000, 3, 0, true, 6, 6},
    };
    for (const Case &c : cases) expect_capped(c);
}

}  // namespace
