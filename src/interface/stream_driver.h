// The stage loop shared by the 16-bit and the 32-bit block drivers.
//
// Each stage stages input frames behind the history's fill, and once a window
// of at least one frame has opened (more than twice hist_base frames held),
// writes the leading zero frames if due, runs one kernel over the window and
// moves the history so that hist_need frames of look-behind remain in front
// of the kernel's new position. A policy type supplies what differs between
// the drivers: sample types and frame sizes, the staging conversion, the
// kernel choice, and the need that limits staging in the 32-bit driver.
#pragma once

#include <cstdint>
#include <cstring>

#include "arb/interp_kernel.h"
#include "interface/instance_layout.h"
#include "roduvivir32.h"

namespace roduvivir {

template <class Sample>
using KernelFn = uint32_t (*)(Zelvor_Instance *, Sample *, uint32_t, uint32_t *, uint32_t,
                              uint32_t);

template <class Sample>
struct KernelChoice {
    KernelFn<Sample> run;
    bool interpolates;  // its last advance may jump several frames at high ratios
};

inline constexpr int64_t kNoLimit = INT64_MAX;

// Frames by which the interpolation kernel's window is cut so that its last
// advance (up to ceil(ratio) frames) cannot pass the staged frames plus the
// look-behind kept (hist_need, or the old base while that is smaller):
// nothing unless both are small against the ratio, as when a glide from a
// high ratio lands on equal rates.
inline uint32_t interp_window_cut(const Zelvor_Instance *inst, uint32_t base, uint32_t need) {
    const uint64_t jump = interp_max_advance(inst);
    const uint64_t slack = 1ull + base + (need < base ? need : base);
    return jump > slack ? static_cast<uint32_t>(jump - slack) : 0u;
}

// Moves the history so that `need` frames lie in front of the new position
// base + advanced. Look-behind that was never staged (a raised hist_need) is
// supplied as silence, as are frames beyond the history's capacity. When a
// raised hist_need would take the history past its capacity (it was nearly
// full at the retune), the old base is kept instead; staging then leaves room
// so that a later stage can realign.
template <class Sample>
inline void realign_history(Zelvor_Instance *inst, uint64_t fill, uint32_t base, uint32_t advanced,
                            uint32_t need) {
    const uint64_t spf = history_is_stereo(inst) ? 2 : 1;
    Sample *h = static_cast<Sample *>(inst->history);
    const uint64_t pos = static_cast<uint64_t>(base) + advanced;
    const uint64_t held = fill < kHistoryFrames ? fill : kHistoryFrames;
    if (need > base && fill + need > pos + kHistoryFrames) need = base;
    int64_t new_fill = static_cast<int64_t>(fill + need) - static_cast<int64_t>(pos);
    if (new_fill < 0) new_fill = 0;
    if (new_fill > kHistoryFrames) new_fill = kHistoryFrames;
    const uint64_t nf = static_cast<uint64_t>(new_fill);
    if (pos >= need) {
        const uint64_t src = pos - need;
        uint64_t keep = held > src ? held - src : 0;
        if (keep > nf) keep = nf;
        if (keep > 0 && src > 0) std::memmove(h, h + src * spf, keep * spf * sizeof(Sample));
        std::memset(h + keep * spf, 0, (nf - keep) * spf * sizeof(Sample));
    } else {
        const uint64_t lead = need - pos;
        uint64_t keep = nf - lead < held ? nf - lead : held;
        std::memmove(h + lead * spf, h, keep * spf * sizeof(Sample));
        std::memset(h, 0, lead * spf * sizeof(Sample));
    }
    inst->hist_fill = static_cast<uint32_t>(nf);
    inst->hist_base = need;
}

template <class Policy>
uint32_t drive_stream(Zelvor_Instance *inst, const void *in, uint32_t *in_bytes,
                      typename Policy::Sample *out, uint32_t *out_bytes) {
    using Sample = typename Policy::Sample;
    const uint32_t in_frame = Policy::in_frame_bytes(inst);
    const uint32_t out_frame = Policy::out_frame_bytes(inst);
    const uint32_t in_frames = *in_bytes / in_frame;
    const uint32_t out_cap = *out_bytes / out_frame;
    if (in_frames == 0 || out_cap == 0) {
        *in_bytes = in_frames * in_frame;
        *out_bytes = 0;
        return 0;
    }
    const uint32_t in_ch = inst->in_channels;
    const uint32_t out_ch = inst->out_channels;
    const uint32_t spf = history_is_stereo(inst) ? 2 : 1;
    Sample *history = static_cast<Sample *>(inst->history);

    uint32_t consumed = 0;
    uint32_t produced = 0;
    do {
        const uint32_t fill = inst->hist_fill;
        const uint32_t base = inst->hist_base;
        const uint32_t need = inst->hist_need;
        const KernelChoice<Sample> kernel = Policy::choose(inst);
        const uint32_t cut = kernel.interpolates ? interp_window_cut(inst, base, need) : 0;

        // Leave room for the look-behind that realigning to a raised hist_need
        // adds, so the history never holds more than its capacity.
        const int64_t raise = need > base ? int64_t{need} - base : 0;
        int64_t k = int64_t{kHistoryFrames} - fill - raise;
        if (k < 0) k = 0;
        if (k > int64_t{in_frames} - consumed) k = int64_t{in_frames} - consumed;
        const int64_t limit = Policy::staging_limit(inst, out_cap - produced, fill, base, need, cut);
        if (k > limit) k = limit;
        const uint32_t staged = static_cast<uint32_t>(k);

        const uint64_t filled = uint64_t{fill} + staged;
        const bool window_open = filled > 2ull * base + cut;
        if (staged == 0 && !window_open) {
            // Stuck with a base above hist_need (a retune away from a pair the
            // history could not serve): realign as if the kernel had advanced 0.
            if (base > need) {
                realign_history<Sample>(inst, filled, base, 0, need);
                continue;
            }
            break;
        }
        if (staged == 0 && Policy::ends_when_starved(fill, base, need)) break;

        if (staged > 0) {
            Policy::stage(inst, in, consumed, history + uint64_t{fill} * spf, staged);
            consumed += staged;
        }
        if (!window_open) {
            inst->hist_fill = static_cast<uint32_t>(filled);
            continue;
        }

        uint32_t window = static_cast<uint32_t>(filled - 2ull * base - cut);
        uint32_t room = out_cap - produced;
        Sample *at = out + uint64_t{produced} * out_ch;
        if (inst->first_block) {
            // Only the zero frames that fit; the output never exceeds its room.
            const uint32_t zeros = need < room ? need : room;
            std::memset(at, 0, uint64_t{zeros} * out_ch * sizeof(Sample));
            inst->first_block = 0;
            produced += zeros;
            room -= zeros;
            at += uint64_t{zeros} * out_ch;
        }
        produced += kernel.run(inst, at, room, &window, in_ch, out_ch);
        realign_history<Sample>(inst, filled, base, window, need);
        // A glide ends only after a stage whose kernel counted it out, and
        // once the history has the look-behind the path's kernel needs.
        if (inst->gliding && inst->glide_left == 0 && inst->hist_base >= inst->hist_need) {
            inst->gliding = 0;
        }
    } while (produced < out_cap && consumed < in_frames);

    *in_bytes = (in_frames - consumed) * in_frame;
    *out_bytes = produced * out_frame;
    return consumed * in_frame;
}

}  // namespace roduvivir
