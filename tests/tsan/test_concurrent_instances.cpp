// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Instances on several threads at once must produce exactly the bytes they
// produce alone. The library's sources are compiled into this program under
// ThreadSanitizer, so a data race inside it (on the shared tables, or on any
// state that is not an instance's own) is reported and fails the test, and a
// result that depends on what another thread does shows up as a difference.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "roduvivir32.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Job {
    const char *name;
    bool multi;
    Zelvor_Param param;     // rates, channels (M for the wrapper), format
    uint32_t retune_rate;   // SetSamplingRate halfway through when non-zero
    uint32_t seed;
};

// Table, arbitrary-ratio and equal-rate paths, every format, down-mixing,
// a glide, and the wrapper with pairs and an odd channel.
const Job kJobs[] = {
    {"single 44100->48000 stereo s16", false, {44100, 2, 48000, 2, 0}, 0, 1},
    {"single 44100->47999 mono s32", false, {44100, 1, 47999, 1, 3}, 0, 2},
    {"single 48000->48000 stereo s24, glide to 44100", false, {48000, 2, 48000, 2, 2}, 44100, 3},
    {"single 96000->44100 stereo to mono s16->s32", false, {96000, 2, 44100, 1, 1}, 0, 4},
    {"single 16000->48000 mono to stereo s16, glide to 22050", false, {16000, 1, 48000, 2, 0}, 22050, 5},
    {"wrapper 5 channels 22050->48000 s16", true, {22050, 5, 48000, 5, 0}, 0, 6},
    {"wrapper 3 channels 48000->32001 s32", true, {48000, 3, 32001, 3, 3}, 0, 7},
};
constexpr int kJobCount = sizeof kJobs / sizeof kJobs[0];
constexpr uint32_t kFrames = 20000;

uint32_t in_sample(uint32_t f) { return f <= 1 ? 2u : 4u; }
uint32_t out_sample(uint32_t f) { return f == 0 ? 2u : 4u; }

// Converts kFrames of seeded noise in blocks of changing size and returns
// every output byte, or an empty vector after a refused call.
Bytes run(const Job &job) {
    const Zelvor_Param &p = job.param;
    uint32_t size = 0, scratch_size = 0;
    const int32_t sized = job.multi ? Zelvor_MultiChannel_GetBufferSize(&size, &scratch_size, &p)
                                    : Zelvor_GetBufferSize(&size, &scratch_size, &p);
    if (sized != 0) return {};
    std::vector<uint64_t> work((size + 7) / 8);
    std::vector<uint64_t> scratch((scratch_size + 7) / 8 + 1);
    void *h = nullptr;
    if ((job.multi ? Zelvor_MultiChannel_Open(&h, work.data(), &p) : Zelvor_Open(&h, work.data(), &p)) != 0)
        return {};

    const uint32_t in_frame = in_sample(p.pcm_format) * p.in_channel;
    const uint32_t out_frame = out_sample(p.pcm_format) * (job.multi ? p.in_channel : p.out_channel);
    Bytes in(size_t{kFrames} * in_frame);
    uint32_t x = job.seed * 2654435761u | 1u;
    for (auto &b : in) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x >> 24);
    }

    static constexpr uint32_t kBlocks[] = {97, 1000, 333, 2048, 1};
    Bytes out;
    Bytes room_buf(size_t{3000} * out_frame);
    uint32_t pos = 0;
    bool retuned = job.retune_rate == 0;
    for (int call = 0; pos < kFrames; ++call) {
        if (!retuned && pos >= kFrames / 2) {
            if (Zelvor_SetSamplingRate(h, job.retune_rate) != 0) return {};
            retuned = true;
        }
        const uint32_t frames = std::min(kBlocks[call % 5], kFrames - pos);
        uint32_t in_bytes = frames * in_frame;
        uint32_t out_bytes = static_cast<uint32_t>(room_buf.size());
        const int32_t used =
            job.multi ? Zelvor_MultiChannel_Process(h, scratch.data(), in.data() + size_t{pos} * in_frame, &in_bytes,
                                                    room_buf.data(), &out_bytes)
                      : Zelvor_Process(h, nullptr, in.data() + size_t{pos} * in_frame, &in_bytes, room_buf.data(),
                                       &out_bytes);
        if (used < 0) return {};
        out.insert(out.end(), room_buf.begin(), room_buf.begin() + out_bytes);
        pos += static_cast<uint32_t>(used) / in_frame;
        if (used == 0 && out_bytes == 0) break;
    }
    return out;
}

}  // namespace

int main() {
    // Each instance alone, one after another.
    std::vector<Bytes> alone;
    for (const Job &job : kJobs) {
        alone.push_back(run(job));
        if (alone.back().empty()) {
            std::fprintf(stderr, "%s: produced nothing on its own\n", job.name);
            return 1;
        }
    }

    // Every job twice, all on their own threads, released together.
    constexpr int kCopies = 2;
    std::vector<Bytes> together(kJobCount * kCopies);
    std::atomic<int> waiting{kJobCount * kCopies};
    std::vector<std::thread> threads;
    for (int i = 0; i < kJobCount * kCopies; ++i) {
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            together[i] = run(kJobs[i % kJobCount]);
        });
    }
    for (auto &t : threads) t.join();

    int failures = 0;
    for (int i = 0; i < kJobCount * kCopies; ++i) {
        const Job &job = kJobs[i % kJobCount];
        if (together[i] != alone[i % kJobCount]) {
            std::fprintf(stderr, "%s (copy %d): %zu bytes on a shared run, %zu alone, or different bytes\n",
                         job.name, i / kJobCount, together[i].size(), alone[i % kJobCount].size());
            ++failures;
        }
    }
    if (failures == 0) std::printf("%d instances on %d threads matched their runs alone\n", kJobCount * kCopies,
                                   kJobCount * kCopies);
    return failures == 0 ? 0 : 1;
}
