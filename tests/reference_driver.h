// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A literal, slow evaluation of one block call, stage by stage, for the
// differential tests: staging restated from the sample rules, the kernels'
// scalar references, the window F' - 2B, the rebuild F'' = F' - B - K + N and
// the glide check, nothing more. History frames from 1024 on are silence:
// after a reset on a pair whose hist_need exceeds the history, the frames
// beyond it are zero frames that exist only in the counts. Two decisions of
// the library are restated too: a stage that can stage nothing and has no
// window ends the call, in both drivers; and when it is stuck that way with a
// base above hist_need (a retune away from a pair the history could not
// serve), the history is rebuilt as if a kernel had advanced 0 frames and the
// stage loop goes on. Where the plain stage loop leaves a stage open
// otherwise (a rebuild that would hold less than nothing or more than the
// history, fewer frames of room than the leading zeros, a path kernel without
// the look-behind it reads) or where the library has decided otherwise on
// purpose (a glide counted out without a kernel stage), it does not guess: it
// reports the stage as open and the caller stops comparing there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "arb/arb_kernel_variants.h"
#include "arb/interp_kernel.h"
#include "driver_harness.h"
#include "fast/table_kernel_variants.h"
#include "kernel/sample_width.h"
#include "roduvivir32.h"

namespace reference {

using drive::Bytes;
using drive::Layout;

struct Outcome {
    static Outcome left_open(const char *why) {
        Outcome o;
        o.open = why;
        return o;
    }
    std::string open;  // why the stage loop leaves this call open; empty when defined
    int32_t result = 0;
    uint32_t left = 0;
    Bytes out;
};

namespace detail {

constexpr int64_t kHistory = 1024;

template <class W>
uint32_t run_kernel(Zelvor_Instance *inst, bool is32, typename W::Sample *out, uint32_t room,
                    uint32_t *window) {
    const uint32_t ic = inst->in_channels;
    const uint32_t oc = inst->out_channels;
    if constexpr (sizeof(typename W::Sample) == 4) {
        if (inst->same_rate == 1) return CopyZelvor_32bit(inst, out, room, window, ic, oc);
    }
    const bool interp = is32 ? inst->gliding == 1 : (inst->gliding == 1 || inst->same_rate == 1);
    if (interp) return roduvivir::interp_kernel<W>(inst, out, room, window, ic, oc);
    if (inst->arb_active == 1) return roduvivir::arb_kernel_reference<W>(inst, out, room, window, ic, oc);
    return roduvivir::table_kernel_reference<W>(inst, out, room, window, ic, oc);
}

// History frames S to S + F'' - 1 become frames 0 to F'' - 1, lowest first;
// frames from 1024 on read as zeros and are not written.
template <class Sample>
void rebuild(Sample *h, int64_t hc, int64_t S, int64_t F2) {
    for (int64_t i = 0; i < std::min(F2, kHistory) * hc; ++i) {
        h[i] = S * hc + i < kHistory * hc ? h[S * hc + i] : Sample{0};
    }
}

template <class W>
Outcome process(Zelvor_Instance *inst, const Layout &l, const unsigned char *in, uint32_t in_bytes,
                uint32_t room_bytes) {
    using Sample = typename W::Sample;
    const bool is32 = l.format != 0;
    Outcome o;
    const uint32_t partial = in_bytes % l.in_frame();
    const int64_t in_frames = in_bytes / l.in_frame();
    const int64_t out_cap = room_bytes / l.out_frame();
    o.left = in_bytes;
    if (in_frames == 0 || out_cap == 0) return o;

    const uint32_t hc = l.hist_ch();
    Sample *h = static_cast<Sample *>(inst->history);
    std::vector<Sample> out(static_cast<size_t>(out_cap) * l.out_ch + 1);
    int64_t consumed = 0;
    int64_t produced = 0;
    do {
        const int64_t F = inst->hist_fill, B = inst->hist_base, N = inst->hist_need;
        const int64_t remaining = in_frames - consumed;
        int64_t k = std::min(remaining, std::max<int64_t>(0, kHistory - F));
        if (is32) {
            if (inst->out_rate == 0) return Outcome::left_open("output rate 0: no estimate of the input needed");
            int64_t est = static_cast<int64_t>(static_cast<uint64_t>(out_cap - produced) *
                                               inst->in_rate / inst->out_rate);
            if (est == 0) est = 1;
            if (F <= N + B + est) k = std::min(k, N + B + est - F);
        }
        const int64_t F1 = F + k;
        if (k == 0 && F1 <= 2 * B) {
            if (B <= N) break;
            // Stuck above hist_need: the rebuild with K = 0, then the next stage.
            if (F < B - N) return Outcome::left_open("a stuck rebuild holding less than nothing");
            rebuild<Sample>(h, hc, B - N, F - B + N);
            inst->hist_fill = static_cast<uint32_t>(F - B + N);
            inst->hist_base = static_cast<uint32_t>(N);
            continue;
        }
        if (is32 && k == 0 && F < N + B) break;
        const std::vector<int32_t> staged =
            drive::staged_samples(l, in + consumed * l.in_frame(), static_cast<uint32_t>(k));
        for (size_t i = 0; i < staged.size(); ++i) {
            h[static_cast<size_t>(F) * hc + i] = static_cast<Sample>(staged[i]);
        }
        consumed += k;

        if (F1 > 2 * B) {
            uint32_t window = static_cast<uint32_t>(F1 - 2 * B);
            int64_t room = out_cap - produced;
            if (inst->first_block == 1) {
                if (room < N) return Outcome::left_open("room for fewer frames than the leading zeros");
                std::fill_n(out.begin() + produced * l.out_ch, N * l.out_ch, Sample{0});
                inst->first_block = 0;
                produced += N;
                room -= N;
            }
            const bool path_kernel = !(inst->gliding == 1 || inst->same_rate == 1);
            if (path_kernel && B < N) return Outcome::left_open("a path kernel with less look-behind than it reads");
            produced += run_kernel<W>(inst, is32, out.data() + produced * l.out_ch,
                                      static_cast<uint32_t>(room), &window);
            const int64_t K = window;
            const int64_t F2 = F1 - B - K + N;
            if (F2 < 0) return Outcome::left_open("the advance passed the staged frames by more than hist_need");
            if (F2 > kHistory) return Outcome::left_open("the rebuild would hold more than the history");
            const int64_t S = K + B - N;
            if (S >= 0) {
                rebuild<Sample>(h, hc, S, F2);
            } else {
                // Look-behind that was never staged, supplied as silence.
                for (int64_t i = F1 * hc; i-- > 0;) h[i - S * hc] = h[i];
                for (int64_t i = 0; i < -S * hc; ++i) h[i] = 0;
            }
            inst->hist_fill = static_cast<uint32_t>(F2);
            inst->hist_base = static_cast<uint32_t>(N);
        } else {
            inst->hist_fill = static_cast<uint32_t>(F1);
            if (inst->gliding == 1 && inst->glide_left == 0) {
                return Outcome::left_open("a glide counted out in a stage without a kernel");
            }
        }
        if (inst->gliding == 1 && inst->glide_left == 0) inst->gliding = 0;
    } while (produced < out_cap && consumed < in_frames);

    o.result = static_cast<int32_t>(consumed * l.in_frame());
    o.left = static_cast<uint32_t>((in_frames - consumed) * l.in_frame()) + partial;
    o.out.resize(static_cast<size_t>(produced) * l.out_frame());
    if (!o.out.empty()) std::memcpy(o.out.data(), out.data(), o.out.size());
    return o;
}

}  // namespace detail

// One block call on `inst` (its own working buffer), as the stage loop
// defines it. The instance changes as the call would change it.
inline Outcome process(Zelvor_Instance *inst, const Layout &l, const unsigned char *in,
                       uint32_t in_bytes, uint32_t room_bytes) {
    return l.format == 0 ? detail::process<roduvivir::Width16>(inst, l, in, in_bytes, room_bytes)
                         : detail::process<roduvivir::Width32>(inst, l, in, in_bytes, room_bytes);
}

}  // namespace reference
