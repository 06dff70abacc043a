// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The streaming session the front ends drive: blocks of any size give the
// library's own output, cut where the hand-worked lead says and drained to
// the aligned length; a lead-in only fills the history; the output room it
// asks for always suffices; and once open it allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "host/stream_session.h"
#include "library_reference.h"
#include "roduvivir32.h"

// The counting allocator below pairs malloc with free, which GCC cannot see
// through the replaceable operators.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<size_t> allocations{0};

} // namespace

// Every allocation in this program is counted, so that a test can see none
// happen in a stretch of calls.
void *operator new(size_t size) {
    ++allocations;
    if (void *p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, size_t) noexcept {
    std::free(p);
}

namespace {

using Setup = host::ConverterSetup;
using reference::Bytes;
using reference::random_input;

// Runs the input through the session in blocks of uneven sizes and drains it.
Bytes run_session(host::StreamSession &session, const Bytes &input, size_t from_frame = 0) {
    static constexpr size_t sizes[] = {1, 7, 333, 1000, 4097, 2};
    const size_t in_frame = session.converter().in_frame_bytes();
    const size_t out_frame = session.converter().out_frame_bytes();
    const size_t frames = input.size() / in_frame;
    Bytes out, room;
    for (size_t at = from_frame, i = 0; at < frames; ++i) {
        const size_t n = std::min(sizes[i % std::size(sizes)], frames - at);
        room.resize(session.output_room(n) * out_frame);
        const size_t got = session.process(input.data() + at * in_frame, n, room.data());
        out.insert(out.end(), room.begin(), room.begin() + static_cast<ptrdiff_t>(got * out_frame));
        at += n;
    }
    room.resize(session.drain_room() * out_frame);
    const size_t got = session.drain(room.data());
    out.insert(out.end(), room.begin(), room.begin() + static_cast<ptrdiff_t>(got * out_frame));
    return out;
}

struct CutCase {
    uint32_t in_rate, out_rate, format, channels;
    uint32_t lead; // worked by hand from the path's hist_need
};

// Leads: table upsampling has hist_need 18; table downsampling 48000:44100
// (160:147) has ceil(17 x 160 / 147) = 19 taps and hist_need 20, and 320:147
// 38 taps and hist_need 39; the arbitrary path adds round(out / in) to its
// hist_need, which is 37 upsampling and (49150 x 70 >> 16) + 2 = 54 for
// 48000:32001, whose Q15 step is 49150.
const CutCase cut_cases[] = {
    {44100, 48000, ZELVOR_PCM_S16, 2, 18},
    {48000, 44100, ZELVOR_PCM_S32, 1, 20},
    {44100, 47952, ZELVOR_PCM_S16_TO_S32, 6, 38},
    {48000, 22050, ZELVOR_PCM_S24_IN_32, 3, 39},
    {48000, 32001, ZELVOR_PCM_S16, 8, 55},
};

TEST(StreamSession, OutputIsTheLibrarysAfterTheLeadAndDrainedToTheAlignedLength) {
    for (const CutCase &c : cut_cases) {
        SCOPED_TRACE(testing::Message() << c.in_rate << " -> " << c.out_rate << ", format "
                                        << c.format << ", " << c.channels << " channels");
        const auto setup = Setup::keeping_channels(c.in_rate, c.out_rate, c.channels, c.format);
        const size_t frames = 20011;
        const Bytes input = random_input(c.format, c.channels, frames, c.in_rate + c.channels);
        host::StreamSession session(setup, false);
        EXPECT_EQ(session.latency(), c.lead);
        const Bytes out = run_session(session, input);

        const size_t out_frame = session.converter().out_frame_bytes();
        const size_t got = out.size() / out_frame;
        EXPECT_EQ(got, reference::aligned_frames(frames, c.in_rate, c.out_rate));

        const Bytes raw = reference::library_output(c.out_rate, c.channels, c.format,
                                                    {{c.in_rate, &input}}, 4096);
        ASSERT_GE(raw.size(), (c.lead + got) * out_frame);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), raw.begin() + c.lead * out_frame));
    }
}

// At equal rates the output is the input itself; after a lead-in it starts
// with the frame that follows it.
TEST(StreamSession, ALeadInOnlyFillsTheHistory) {
    for (const uint32_t format : {ZELVOR_PCM_S16, ZELVOR_PCM_S32}) {
        for (const uint32_t channels : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message()
                         << "format " << format << ", " << channels << " channels");
            const auto setup = Setup::keeping_channels(48000, 48000, channels, format);
            const Bytes input = random_input(format, channels, 5000, 7 * channels + format);
            host::StreamSession session(setup, false);
            const size_t lead_frames = 100;
            const size_t in_frame = session.converter().in_frame_bytes();
            Bytes scratch(session.output_room(lead_frames) * session.converter().out_frame_bytes());
            session.lead_in(input.data(), lead_frames, scratch.data());
            const Bytes out = run_session(session, input, lead_frames);
            EXPECT_EQ(out, Bytes(input.begin() + lead_frames * in_frame, input.end()));
        }
    }
}

// The room asked for must hold whatever the library writes, through glides
// far either way, a reset in the middle of one (the glide goes on) and the
// widest upsampling.
TEST(StreamSession, TheOutputRoomAlwaysSuffices) {
    {
        host::StreamSession session(Setup::keeping_channels(48000, 48000, 2, ZELVOR_PCM_S16),
                                       false);
        const Bytes input = random_input(ZELVOR_PCM_S16, 2, 30000, 1);
        Bytes room;
        auto feed = [&](size_t from, size_t frames) {
            room.resize(session.output_room(frames) * session.converter().out_frame_bytes());
            EXPECT_NO_THROW(session.process(input.data() + from * 4, frames, room.data()));
        };
        feed(0, 5000);
        session.set_input_rate(8000); // six times the output per input frame
        feed(5000, 3);
        feed(5003, 40);
        session.reset(); // mid-glide
        feed(5043, 2000);
        session.set_input_rate(47000);
        feed(7043, 1);
        feed(7044, 9000);
        room.resize(session.drain_room() * session.converter().out_frame_bytes());
        EXPECT_NO_THROW(session.drain(room.data()));
    }
    {
        host::StreamSession session(Setup::keeping_channels(1000, 50000, 6, ZELVOR_PCM_S32),
                                       false);
        EXPECT_NO_THROW(run_session(session, random_input(ZELVOR_PCM_S32, 6, 3001, 2)));
    }
}

// Restarting mid-glide leaves nothing of it: the output is that of a session
// opened at the new rate.
TEST(StreamSession, ARestartLeavesNoGlideBehind) {
    const Bytes before = random_input(ZELVOR_PCM_S16, 1, 5100, 3);
    const Bytes after = random_input(ZELVOR_PCM_S16, 1, 3000, 4);
    host::StreamSession session(Setup::keeping_channels(48000, 44100, 1, ZELVOR_PCM_S16), false);
    Bytes room(session.output_room(5000) * 2);
    session.process(before.data(), 5000, room.data());
    session.set_input_rate(32000);
    room.resize(session.output_room(100) * 2);
    session.process(before.data() + 10000, 100, room.data()); // well inside the 20 ms glide
    session.restart();
    host::StreamSession fresh(Setup::keeping_channels(32000, 44100, 1, ZELVOR_PCM_S16), false);
    EXPECT_EQ(run_session(session, after), run_session(fresh, after));
}

TEST(StreamSession, ProcessingAndDrainingAllocateNothing) {
    for (const CutCase &c : cut_cases) {
        const auto setup = Setup::keeping_channels(c.in_rate, c.out_rate, c.channels, c.format);
        const Bytes input = random_input(c.format, c.channels, 9000, 5);
        host::StreamSession session(setup, false);
        const size_t in_frame = session.converter().in_frame_bytes();
        Bytes room(session.output_room(9000) * 2 * session.converter().out_frame_bytes());
        const size_t before = allocations.load();
        for (size_t at = 0, n = 1; at < 9000; at += n, n = n * 3 % 4099 + 1)
            session.process(input.data() + at * in_frame, std::min(n, 9000 - at), room.data());
        ASSERT_LE(session.drain_room() * session.converter().out_frame_bytes(), room.size());
        session.drain(room.data());
        EXPECT_EQ(allocations.load(), before) << c.in_rate << " -> " << c.out_rate;
    }
}

} // namespace
