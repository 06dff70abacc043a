// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Support for driving converter instances through the public API in tests:
// guarded caller buffers, a converter that checks the count rules and guard
// bytes on every call, the staging rules restated independently, a check that
// the history holds exactly what was staged, and a way to replay one stage by
// hand with a chosen kernel.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <ostream>
#include <vector>

#include "roduvivir32.h"

namespace drive {

using Bytes = std::vector<unsigned char>;

inline uint32_t in_sample_bytes(uint32_t format) { return format <= 1 ? 2u : 4u; }
inline uint32_t out_sample_bytes(uint32_t format) { return format == 0 ? 2u : 4u; }

struct Layout {
    uint32_t format;
    uint32_t in_ch;
    uint32_t out_ch;
    uint32_t in_frame() const { return in_sample_bytes(format) * in_ch; }
    uint32_t out_frame() const { return out_sample_bytes(format) * out_ch; }
    // Samples per history frame: stereo only when both sides are.
    uint32_t hist_ch() const { return in_ch == 2 && out_ch == 2 ? 2u : 1u; }
};

// A caller buffer with guard bytes on both sides; the payload is 8-aligned.
class Guarded {
public:
    explicit Guarded(std::size_t bytes = 0)
        : storage_((bytes + 2 * kGuard + 7) / 8), size_(bytes) {
        std::memset(storage_.data(), kPattern, storage_.size() * 8);
    }
    unsigned char *data() { return reinterpret_cast<unsigned char *>(storage_.data()) + kGuard; }
    const unsigned char *data() const {
        return reinterpret_cast<const unsigned char *>(storage_.data()) + kGuard;
    }
    std::size_t size() const { return size_; }
    bool intact() const {
        const auto *all = reinterpret_cast<const unsigned char *>(storage_.data());
        const std::size_t end = storage_.size() * 8;
        auto clean = [&](std::size_t from, std::size_t to) {
            return std::all_of(all + from, all + to, [](unsigned char b) { return b == kPattern; });
        };
        return clean(0, kGuard) && clean(kGuard + size_, end);
    }

private:
    static constexpr std::size_t kGuard = 64;
    static constexpr unsigned char kPattern = 0xA5;
    std::vector<uint64_t> storage_;
    std::size_t size_;
};

struct Call {
    int32_t result = 0;  // input bytes consumed
    uint32_t left = 0;   // input count on return
    Bytes out;           // the bytes reported written
};

// One instance in a working buffer of exactly the reported size, guarded.
class Converter {
public:
    Converter(uint32_t in_rate, uint32_t out_rate, uint32_t in_ch, uint32_t out_ch,
              uint32_t format)
        : layout_{format, in_ch, out_ch} {
        const Zelvor_Param p{in_rate, in_ch, out_rate, out_ch, format};
        uint32_t size = 0;
        uint32_t scratch = 0;
        EXPECT_EQ(Zelvor_GetBufferSize(&size, &scratch, &p), 0);
        work_ = Guarded(size);
        EXPECT_EQ(Zelvor_Open(&handle_, work_.data(), &p), 0)
            << in_rate << " -> " << out_rate << " format " << format;
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    const Layout &layout() const { return layout_; }
    void *handle() { return handle_; }
    Zelvor_Instance *inst() { return static_cast<Zelvor_Instance *>(handle_); }
    const Zelvor_Instance *inst() const { return static_cast<const Zelvor_Instance *>(handle_); }
    Bytes save() const { return Bytes(work_.data(), work_.data() + work_.size()); }
    void load(const Bytes &b) { std::memcpy(work_.data(), b.data(), work_.size()); }
    bool intact() const { return work_.intact(); }

    // Offers in_bytes from `in` with room_bytes of output room and checks what
    // every call must keep: whole frames, consumed <= offered, written <= room,
    // nothing written outside the output block or the working buffer.
    Call process(const void *in, uint32_t in_bytes, uint32_t room_bytes) {
        Guarded out(room_bytes);
        uint32_t in_count = in_bytes;
        uint32_t out_count = room_bytes;
        Call c;
        c.result = Zelvor_Process(handle_, nullptr, in, &in_count, out.data(), &out_count);
        c.left = in_count;
        const uint32_t room_whole = room_bytes - room_bytes % layout_.out_frame();
        EXPECT_GE(c.result, 0);
        EXPECT_EQ(static_cast<uint32_t>(c.result) % layout_.in_frame(), 0u);
        EXPECT_LE(static_cast<uint32_t>(c.result), in_bytes);
        EXPECT_EQ(c.left, in_bytes - static_cast<uint32_t>(c.result));
        EXPECT_EQ(out_count % layout_.out_frame(), 0u);
        EXPECT_LE(out_count, room_whole);
        EXPECT_TRUE(out.intact()) << "write beyond the output block of " << room_bytes;
        EXPECT_TRUE(work_.intact()) << "write outside the working buffer";
        out_count = std::min(out_count, room_whole);
        c.out.assign(out.data(), out.data() + out_count);
        return c;
    }

private:
    Layout layout_;
    Guarded work_;
    void *handle_ = nullptr;
};

// ---- Sample data ------------------------------------------------------------

template <class T>
Bytes bytes_of(const std::vector<T> &v) {
    Bytes b(v.size() * sizeof(T));
    if (!b.empty()) std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// Output samples widened to 64 bits (16-bit for format 0, else 32-bit).
inline std::vector<int64_t> samples_of(const Bytes &b, uint32_t format) {
    std::vector<int64_t> s;
    if (format == 0) {
        for (std::size_t i = 0; i + 2 <= b.size(); i += 2) {
            int16_t v;
            std::memcpy(&v, b.data() + i, 2);
            s.push_back(v);
        }
    } else {
        for (std::size_t i = 0; i + 4 <= b.size(); i += 4) {
            int32_t v;
            std::memcpy(&v, b.data() + i, 4);
            s.push_back(v);
        }
    }
    return s;
}

// Input bytes from sample values (16-bit for formats 0 and 1, else 32-bit words).
inline Bytes input_of(const std::vector<int64_t> &samples, uint32_t format) {
    Bytes b;
    for (int64_t v : samples) {
        if (in_sample_bytes(format) == 2) {
            const int16_t s = static_cast<int16_t>(v);
            b.insert(b.end(), reinterpret_cast<const unsigned char *>(&s),
                     reinterpret_cast<const unsigned char *>(&s) + 2);
        } else {
            const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(v));
            b.insert(b.end(), reinterpret_cast<const unsigned char *>(&s),
                     reinterpret_cast<const unsigned char *>(&s) + 4);
        }
    }
    return b;
}

// Largest input value of the format: 16-bit, 24-bit or 32-bit full scale.
inline int64_t full_scale(uint32_t format) {
    return format <= 1 ? 32767 : format == 2 ? 8388607 : 2147483647;
}

// A sine of the given period in input frames at `level` of full scale; the
// second channel is the cosine.
inline Bytes sine_input(const Layout &l, uint32_t frames, double period, double level = 1.0) {
    std::vector<int64_t> s;
    const double a = level * static_cast<double>(full_scale(l.format));
    for (uint32_t i = 0; i < frames; ++i) {
        const double w = 2.0 * std::numbers::pi * i / period;
        s.push_back(std::llround(a * std::sin(w)));
        if (l.in_ch == 2) s.push_back(std::llround(a * std::cos(w)));
    }
    return input_of(s, l.format);
}

// A small seeded generator with the same sequence on every platform.
class Rng {
public:
    explicit Rng(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    uint32_t between(uint32_t lo, uint32_t hi) {
        return lo + static_cast<uint32_t>(next() % (uint64_t{hi} - lo + 1));
    }

private:
    uint64_t state_;
};

// Random full-range samples of the format: 16-bit, sign-extended 24-bit in a
// 32-bit word, or 32-bit.
inline Bytes random_input(const Layout &l, uint32_t frames, uint64_t seed) {
    Rng rng(seed);
    std::vector<int64_t> s;
    for (uint64_t i = 0; i < uint64_t{frames} * l.in_ch; ++i) {
        const uint32_t r = static_cast<uint32_t>(rng.next());
        if (l.format <= 1) {
            s.push_back(static_cast<int16_t>(r));
        } else if (l.format == 2) {
            s.push_back(static_cast<int32_t>(r << 8) >> 8);
        } else {
            s.push_back(static_cast<int32_t>(r));
        }
    }
    return input_of(s, l.format);
}

// ---- Staging rules, restated ------------------------------------------------

// The history samples `frames` input frames become: 16-bit input scaled by
// 2^16 (format 1), 24-bit words shifted by 8 with the top byte dropping out
// (format 2), 32-bit taken as is; stereo into mono output is the floor of the
// mean, formed wide enough not to overflow.
inline std::vector<int32_t> staged_samples(const Layout &l, const unsigned char *in,
                                           uint32_t frames) {
    std::vector<int32_t> h;
    auto read = [&](uint64_t i) -> int64_t {
        if (in_sample_bytes(l.format) == 2) {
            int16_t v;
            std::memcpy(&v, in + 2 * i, 2);
            return v;
        }
        int32_t v;
        std::memcpy(&v, in + 4 * i, 4);
        return v;
    };
    const int64_t scale = l.format == 1 ? 65536 : l.format == 2 ? 256 : 1;
    auto low32 = [](int64_t v) {
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
    };
    for (uint32_t f = 0; f < frames; ++f) {
        if (l.in_ch == 2 && l.out_ch == 1) {
            const int64_t sum = (read(2ull * f) + read(2ull * f + 1)) * scale;
            // floor(sum / 2) for either sign
            const int64_t mean = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
            h.push_back(low32(mean));
        } else {
            for (uint32_t c = 0; c < l.in_ch; ++c) h.push_back(low32(read(uint64_t{f} * l.in_ch + c) * scale));
        }
    }
    return h;
}

inline int32_t history_sample(const Zelvor_Instance *inst, const Layout &l, uint64_t index) {
    if (l.format == 0) return static_cast<const int16_t *>(inst->history)[index];
    return static_cast<const int32_t *>(inst->history)[index];
}

// Tracks what the instance has staged since open: hist_need frames of silence
// (what the reset left), then the staged form of every consumed input frame.
class StagedStream {
public:
    StagedStream(const Converter &c, const Bytes &input)
        : layout_(c.layout()),
          lead_(c.inst()->hist_need),
          input_(staged_samples(c.layout(), input.data(),
                                static_cast<uint32_t>(input.size() / c.layout().in_frame()))) {}

    void consumed(uint32_t bytes) { frames_ += bytes / layout_.in_frame(); }
    // The staged frame at the kernel's position (history frame hist_base).
    int64_t position(const Converter &c) const {
        return static_cast<int64_t>(lead_ + frames_) - c.inst()->hist_fill + c.inst()->hist_base;
    }
    uint64_t frames() const { return frames_; }
    // Sample ch of staged frame v (v counted from the reset's silence).
    int32_t at(uint64_t v, uint32_t ch) const {
        if (v < lead_) return 0;
        return input_.at((v - lead_) * layout_.hist_ch() + ch);
    }

    // History frame j stands for staged frame (staged - hist_fill + j): the
    // last history frame is the last frame staged, and no staged frame from
    // exact_from (default hist_base) on is lost, moved or altered. Frames in
    // front may be silence instead (look-behind supplied as zeros).
    void expect_history(const Converter &c, int64_t exact_from = -1) const {
        const Zelvor_Instance *inst = c.inst();
        const uint64_t fill = inst->hist_fill;
        EXPECT_LE(fill, std::max<uint64_t>(1024, inst->hist_need)) << "history overfilled";
        if (fill > 1024) return;  // a reset beyond the history's reach holds nothing yet
        const uint64_t v_end = lead_ + frames_;
        const uint64_t from = exact_from < 0 ? inst->hist_base : static_cast<uint64_t>(exact_from);
        auto want = [&](uint64_t j, uint32_t ch) {
            const int64_t v = static_cast<int64_t>(v_end) - static_cast<int64_t>(fill) +
                              static_cast<int64_t>(j);
            return v < 0 ? 0 : at(static_cast<uint64_t>(v), ch);
        };
        // Newest first, so a frame lost at the end shows as such.
        for (uint64_t j = fill; j-- > std::min(from, fill);) {
            for (uint32_t ch = 0; ch < layout_.hist_ch(); ++ch) {
                ASSERT_EQ(history_sample(inst, layout_, j * layout_.hist_ch() + ch), want(j, ch))
                    << "history frame " << j << " of " << fill << " (base " << inst->hist_base
                    << ", " << frames_ << " frames staged), channel " << ch;
            }
        }
        for (uint64_t j = 0; j < std::min(from, fill); ++j) {
            for (uint32_t ch = 0; ch < layout_.hist_ch(); ++ch) {
                const int32_t got = history_sample(inst, layout_, j * layout_.hist_ch() + ch);
                if (got != want(j, ch)) {
                    ASSERT_EQ(got, 0) << "look-behind frame " << j << " is neither the staged "
                                      << "frame nor silence";
                }
            }
        }
    }

private:
    Layout layout_;
    uint64_t lead_;
    std::vector<int32_t> input_;
    uint64_t frames_ = 0;
};

// ---- Replaying one stage by hand ----------------------------------------------

enum class Kernel { Interp, Table, Arbitrary, Copy };

inline const char *name_of(Kernel k) {
    switch (k) {
        case Kernel::Interp: return "interpolation";
        case Kernel::Table: return "table";
        case Kernel::Arbitrary: return "arbitrary-ratio";
        case Kernel::Copy: return "copy";
    }
    return "?";
}

// Puts the working buffer back to `before`, stages the given history-form
// samples behind hist_fill, writes the leading zero frames if due and runs
// `kernel` over the window F' - 2B, as one stage would. Returns the output bytes; the instance is left as the kernel
// left it (before any rebuild of the history).
inline Bytes replay_stage(Converter &c, const Bytes &before, const std::vector<int32_t> &staged,
                          Kernel kernel, uint32_t room_frames) {
    c.load(before);
    Zelvor_Instance *inst = c.inst();
    const Layout &l = c.layout();
    const uint32_t hch = l.hist_ch();
    const uint32_t frames = static_cast<uint32_t>(staged.size() / hch);
    for (uint32_t i = 0; i < staged.size(); ++i) {
        const uint64_t at = uint64_t{inst->hist_fill} * hch + i;
        if (l.format == 0) {
            static_cast<int16_t *>(inst->history)[at] = static_cast<int16_t>(staged[i]);
        } else {
            static_cast<int32_t *>(inst->history)[at] = staged[i];
        }
    }
    const uint32_t filled = inst->hist_fill + frames;
    EXPECT_GT(filled, 2 * inst->hist_base) << "no window opens in this stage";
    uint32_t window = filled - 2 * inst->hist_base;
    Bytes out(uint64_t{room_frames} * l.out_frame() + 8, 0);
    uint32_t zeros = 0;
    if (inst->first_block) {
        zeros = std::min(inst->hist_need, room_frames);
        inst->first_block = 0;
    }
    unsigned char *at = out.data() + uint64_t{zeros} * l.out_frame();
    const uint32_t room = room_frames - zeros;
    uint32_t written = 0;
    if (l.format == 0) {
        auto *o = reinterpret_cast<int16_t *>(at);
        switch (kernel) {
            case Kernel::Interp: written = interpZelvor(inst, o, room, &window, l.in_ch, l.out_ch); break;
            case Kernel::Table: written = ZELVOR32_fastZelvor(inst, o, room, &window, l.in_ch, l.out_ch); break;
            case Kernel::Arbitrary: written = ZELVOR32_arbZelvor(inst, o, room, &window, l.in_ch, l.out_ch); break;
            case Kernel::Copy: ADD_FAILURE() << "no copy kernel for 16-bit samples"; break;
        }
    } else {
        auto *o = reinterpret_cast<int32_t *>(at);
        switch (kernel) {
            case Kernel::Interp: written = interpZelvor_32bit(inst, o, room, &window, l.in_ch, l.out_ch); break;
            case Kernel::Table: written = fastZelvor_32BIT(inst, o, room, &window, l.in_ch, l.out_ch); break;
            case Kernel::Arbitrary: written = ZELVOR32_arbZelvor_32bit(inst, o, room, &window, l.in_ch, l.out_ch); break;
            case Kernel::Copy: written = CopyZelvor_32bit(inst, o, room, &window, l.in_ch, l.out_ch); break;
        }
    }
    out.resize(uint64_t{zeros + written} * l.out_frame());
    return out;
}

// The fields a kernel carries from stage to stage.
struct Position {
    uint32_t frac_pos, cur_ratio, glide_left;
    int32_t phase;
    bool operator==(const Position &) const = default;
};
inline Position position_of(const Zelvor_Instance *inst) {
    return {inst->frac_pos, inst->cur_ratio, inst->glide_left, inst->phase};
}
inline std::ostream &operator<<(std::ostream &os, const Position &p) {
    return os << "{frac_pos " << p.frac_pos << ", cur_ratio " << p.cur_ratio << ", glide_left "
              << p.glide_left << ", phase " << p.phase << "}";
}

// Runs one call that must be a single kernel stage and checks that it is the
// stage `expected` would give: same output and same carried position. Also
// reports whether `other` would have given a different output, so that a test
// can show it tells the two apart.
struct StageCheck {
    Call call;
    bool distinguishable = false;
};
inline StageCheck expect_stage_kernel(Converter &c, StagedStream &stream, const Bytes &input,
                                      uint64_t in_offset_bytes, uint32_t in_bytes,
                                      uint32_t room_frames, Kernel expected,
                                      std::optional<Kernel> other = std::nullopt) {
    const Layout &l = c.layout();
    const Bytes before = c.save();
    StageCheck r;
    r.call = c.process(input.data() + in_offset_bytes, in_bytes, room_frames * l.out_frame());
    const Bytes after = c.save();
    const Position actual = position_of(c.inst());
    const uint32_t staged_frames = static_cast<uint32_t>(r.call.result) / l.in_frame();
    const std::vector<int32_t> staged =
        staged_samples(l, input.data() + in_offset_bytes, staged_frames);

    const Bytes want = replay_stage(c, before, staged, expected, room_frames);
    const Position want_pos = position_of(c.inst());
    if (other) r.distinguishable = replay_stage(c, before, staged, *other, room_frames) != want;
    c.load(after);

    EXPECT_EQ(r.call.out, want) << "the stage did not run the " << name_of(expected) << " kernel";
    EXPECT_EQ(actual.frac_pos, want_pos.frac_pos);
    EXPECT_EQ(actual.cur_ratio, want_pos.cur_ratio);
    EXPECT_EQ(actual.glide_left, want_pos.glide_left);
    stream.consumed(static_cast<uint32_t>(r.call.result));
    return r;
}

// The interpolator's glide, restated: per output frame the ratio moves by the
// step toward the target (or is the target once the count is out), and the
// position moves by the ratio.
struct Glide {
    uint32_t ratio, target, left, frac;
    int32_t step;
};
inline Glide glide_of(const Zelvor_Instance *inst) {
    return {inst->cur_ratio, inst->target_ratio, inst->glide_left, inst->frac_pos, inst->ratio_step};
}
// Walks n output frames; returns the whole frames the position advanced.
inline uint64_t walk(Glide &g, uint64_t n) {
    uint64_t advanced = 0;
    for (uint64_t i = 0; i < n; ++i) {
        if (g.left > 0) {
            --g.left;
            const int64_t r = int64_t{g.ratio} + g.step;
            g.ratio = static_cast<uint32_t>(g.step >= 0 ? std::min<int64_t>(r, std::max(g.ratio, g.target))
                                                        : std::max<int64_t>(r, std::min(g.ratio, g.target)));
        } else {
            g.ratio = g.target;
        }
        const uint64_t t = uint64_t{g.frac} + g.ratio;
        advanced += t >> 25;
        g.frac = static_cast<uint32_t>(t & ((1u << 25) - 1));
    }
    return advanced;
}

// ---- Signal checks ------------------------------------------------------------

// Largest step between consecutive frames of channel ch in samples [from, to).
inline int64_t largest_step(const std::vector<int64_t> &s, uint32_t channels, uint32_t ch,
                            std::size_t from_frame, std::size_t to_frame) {
    int64_t m = 0;
    const std::size_t frames = s.size() / channels;
    for (std::size_t f = std::max<std::size_t>(from_frame, 1); f < std::min(to_frame, frames); ++f) {
        const int64_t d = s[f * channels + ch] - s[(f - 1) * channels + ch];
        m = std::max(m, d < 0 ? -d : d);
    }
    return m;
}

}  // namespace drive
