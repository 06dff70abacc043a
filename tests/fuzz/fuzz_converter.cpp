// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Fuzz entry for the converter's public interface, shared by the libFuzzer
// build and the standalone replay runner.
//
// An input is read as (every read past the end gives zero bytes):
//   byte 0       kind: even = single instance, odd = multichannel wrapper
//   param        input rate, input channels, output rate, output channels,
//                format; each field may come out of range
//   ops...       up to kMaxOps calls, one op byte each, then its operands:
//                  op % 8 in 0..3  Process: input count, output room, content
//                  op % 8 == 4     SetSamplingRate: a rate
//                  op % 8 == 5     Reset
//                  op % 8 == 6     reopen with a fresh param record
//                  op % 8 == 7     a call with a null or misaligned pointer
//                op >> 3 selects variants (which pointer is null, and so on).
// A param record the open refuses is checked to have changed nothing and is
// then brought into range, so every input goes on to drive an instance.
//
// The schedule runs twice, on separate buffers filled with different byte
// patterns and guarded by different guard patterns, and must give the same
// results, counts and output bytes: what an instance produces may depend on
// its input only, never on what its memory held before, and a read beyond a
// caller's buffer shows up as a difference. After every call:
//   - no byte outside the working buffer, the scratch buffer, the input block
//     or the output block changed, the input block is untouched, and no byte
//     of the output block past the reported count changed;
//   - consumed <= offered and written <= room, both whole frames, and the
//     input count comes back as the bytes not consumed;
//   - a refused call (negative result) changed no byte of the working buffer,
//     the scratch buffer, the handle variable or the counts.
// A call that never ends is caught by the fuzzer's -timeout and by the replay
// test's time limit. Every failed check prints what failed and aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

#include "roduvivir32.h"

namespace {

constexpr int kMaxOps = 48;
// Eight channels of 32-bit samples: the wrapper record and four stereo instances.
constexpr uint32_t kLargestWorkingBuffer = 4 * 43168 + 256;

[[noreturn]] void fail(const char *what, long long a = 0, long long b = 0) {
    std::fprintf(stderr, "roduvivir32 fuzz check failed: %s (%lld, %lld)\n", what, a, b);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond, ...)                 \
    do {                                      \
        if (!(cond)) fail(#cond, ##__VA_ARGS__); \
    } while (0)

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return u16() | (uint32_t{u16()} << 16); }
    // Up to n raw bytes from the input.
    std::vector<uint8_t> bytes(size_t n) {
        const size_t k = std::min(n, size_ - std::min(pos_, size_));
        std::vector<uint8_t> v(data_ + pos_, data_ + pos_ + k);
        pos_ += k;
        return v;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// How one of the two runs fills caller memory.
struct Style {
    uint8_t fill;   // initial payload of working, scratch and output buffers
    uint8_t guard;  // guard zones on both sides of every buffer
};

// One caller buffer in a single allocation: guard, payload, guard. The payload
// is 16-byte aligned.
class Region {
public:
    static constexpr size_t kGuard = 64;

    Region(size_t size, const Style &s) : storage_((size + 2 * kGuard + 15) / 16), size_(size), style_(s) {
        std::memset(storage_.data(), s.guard, storage_.size() * 16);
        std::memset(data(), s.fill, size_);
    }
    unsigned char *data() { return base() + kGuard; }
    size_t size() const { return size_; }
    std::vector<unsigned char> snapshot() { return {data(), data() + size_}; }
    bool same_as(const std::vector<unsigned char> &before) {
        return before.size() == size_ && (size_ == 0 || std::memcmp(before.data(), data(), size_) == 0);
    }

    // Guards intact, and the payload from `from` on still holds its fill.
    void check(const char *what, size_t from) {
        const size_t total = storage_.size() * 16;
        for (size_t i = 0; i < kGuard; ++i)
            if (base()[i] != style_.guard) fail(what, static_cast<long long>(i) - static_cast<long long>(kGuard), static_cast<long long>(size_));
        for (size_t i = kGuard + size_; i < total; ++i)
            if (base()[i] != style_.guard) fail(what, static_cast<long long>(i - kGuard), static_cast<long long>(size_));
        for (size_t i = from; i < size_; ++i)
            if (data()[i] != style_.fill) fail(what, static_cast<long long>(i), static_cast<long long>(from));
    }
    void check_guards(const char *what) { check(what, size_); }

private:
    unsigned char *base() { return reinterpret_cast<unsigned char *>(storage_.data()); }
    struct alignas(16) Block {
        unsigned char b[16];
    };
    std::vector<Block> storage_;
    size_t size_;
    Style style_;
};

// Everything a run reports, compared between the two runs.
struct Trace {
    std::vector<uint8_t> bytes;
    void add(int64_t v) {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    }
    void add(const unsigned char *p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
};

// ---- Drawing values -------------------------------------------------------

constexpr uint32_t kRates[] = {0,     1,     50,    4000,  8000,   11025,  12000,
                               16000, 22050, 24000, 32000, 44100,  48000,  64000,
                               88200, 96000, 192000, 384000, 2400000};
constexpr size_t kRateCount = sizeof kRates / sizeof kRates[0];

uint32_t draw_rate(Reader &r) {
    const uint8_t b = r.u8();
    if (b < 0xD0) return kRates[b % kRateCount];
    if (b < 0xF0) return kRates[b % kRateCount] + static_cast<uint32_t>(static_cast<int8_t>(r.u8()));
    return r.u32();
}

uint32_t draw_single_channels(Reader &r) {
    const uint8_t b = r.u8();
    if (b < 0xE0) return 1u + (b & 1u);
    if (b < 0xF8) return (b & 1u) ? 3u : 0u;
    return r.u32();
}

uint32_t draw_multi_channels(Reader &r) {
    const uint8_t b = r.u8();
    if (b < 0xE0) return 1u + b % 8u;
    if (b < 0xF8) return (b & 1u) ? 9u : 0u;
    return r.u32();
}

uint32_t draw_format(Reader &r) {
    const uint8_t b = r.u8();
    if (b < 0xE0) return b % 4u;
    if (b < 0xF8) return 4u + (b & 3u);
    return r.u32();
}

Zelvor_Param draw_param(Reader &r, bool multi) {
    Zelvor_Param p{};
    p.in_sampling_rate = draw_rate(r);
    p.in_channel = multi ? draw_multi_channels(r) : draw_single_channels(r);
    p.out_sampling_rate = draw_rate(r);
    if (multi) {
        const uint8_t b = r.u8();
        p.out_channel = b < 0xE0 ? p.in_channel : b < 0xF8 ? 0u : r.u32();
    } else {
        p.out_channel = draw_single_channels(r);
    }
    p.pcm_format = draw_format(r);
    return p;
}

// Byte counts: small ones (partial frames, 0), mid-sized and up to 64 KiB.
uint32_t draw_count(Reader &r) {
    const uint8_t b = r.u8();
    switch (b >> 6) {
        case 0: return b & 63u;
        case 1: return ((b & 63u) << 6) | (r.u8() & 63u);
        case 2: return ((b & 63u) << 8) | r.u8();
        default: return r.u16();
    }
}

bool rates_within_50(uint32_t a, uint32_t b) {
    return uint64_t{a} <= 50ull * b && uint64_t{b} <= 50ull * a;
}

// What the opens accept.
bool single_param_ok(const Zelvor_Param &p) {
    return (p.in_channel == 1 || p.in_channel == 2) && (p.out_channel == 1 || p.out_channel == 2) &&
           p.pcm_format <= 3 && rates_within_50(p.in_sampling_rate, p.out_sampling_rate);
}
bool multi_param_ok(const Zelvor_Param &p) {
    return p.in_channel >= 1 && p.in_channel <= 8 && p.out_channel != 0 && p.pcm_format <= 3 &&
           rates_within_50(p.in_sampling_rate, p.out_sampling_rate);
}

// The nearest record an open accepts.
Zelvor_Param bring_into_range(Zelvor_Param p, bool multi) {
    if (multi) {
        p.in_channel = 1 + p.in_channel % 8;
        p.out_channel = p.in_channel;
    } else {
        p.in_channel = 1 + (p.in_channel & 1);
        p.out_channel = 1 + (p.out_channel & 1);
    }
    p.pcm_format &= 3;
    if (uint64_t{p.in_sampling_rate} > 50ull * p.out_sampling_rate) p.in_sampling_rate = 50 * p.out_sampling_rate;
    if (uint64_t{p.out_sampling_rate} > 50ull * p.in_sampling_rate) p.out_sampling_rate = 50 * p.in_sampling_rate;
    return p;
}

uint32_t in_sample_bytes(uint32_t format) { return format <= 1 ? 2u : 4u; }
uint32_t out_sample_bytes(uint32_t format) { return format == 0 ? 2u : 4u; }

// Input block contents of a Process call.
void fill_input(Reader &r, unsigned char *p, size_t n, uint32_t sample_bytes) {
    const uint8_t kind = r.u8() % 6;
    switch (kind) {
        case 0: std::memset(p, 0, n); break;
        case 1:
        case 2:
        case 3:
            // Full-scale positive, full-scale negative, or the two alternating.
            for (size_t i = 0; i < n; ++i) {
                const size_t sample = i / sample_bytes;
                const bool top = i % sample_bytes == sample_bytes - 1;
                const bool negative = kind == 2 || (kind == 3 && sample % 2 == 1);
                p[i] = negative ? (top ? 0x80 : 0x00) : (top ? 0x7F : 0xFF);
            }
            break;
        case 4: {
            uint32_t x = r.u32() | 1u;
            for (size_t i = 0; i < n; ++i) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                p[i] = static_cast<unsigned char>(x >> 24);
            }
            break;
        }
        default: {
            const std::vector<uint8_t> raw = r.bytes(1 + r.u8() % 64);
            for (size_t i = 0; i < n; ++i) p[i] = raw.empty() ? 0 : raw[i % raw.size()];
            break;
        }
    }
}

// ---- The two kinds of converter behind one face ----------------------------

struct Api {
    bool multi;
    int32_t get_size(uint32_t *size, uint32_t *scratch, const Zelvor_Param *p) const {
        return multi ? Zelvor_MultiChannel_GetBufferSize(size, scratch, p) : Zelvor_GetBufferSize(size, scratch, p);
    }
    int32_t open(void **h, void *buf, const Zelvor_Param *p) const {
        return multi ? Zelvor_MultiChannel_Open(h, buf, p) : Zelvor_Open(h, buf, p);
    }
    int32_t process(void *h, void *scratch, const void *in, uint32_t *ib, void *out, uint32_t *ob) const {
        return multi ? Zelvor_MultiChannel_Process(h, scratch, in, ib, out, ob)
                     : Zelvor_Process(h, scratch, in, ib, out, ob);
    }
    int32_t set_rate(void *h, uint32_t rate) const {
        return multi ? Zelvor_MultiChannel_SetSamplingRate(h, rate) : Zelvor_SetSamplingRate(h, rate);
    }
    int32_t reset(void *h) const { return multi ? Zelvor_MultiChannel_Reset(h) : Zelvor_Reset(h); }
    bool param_ok(const Zelvor_Param &p) const { return multi ? multi_param_ok(p) : single_param_ok(p); }
};

// The sizes the header promises.
void check_sizes(const Api &api, const Zelvor_Param &p, uint32_t size, uint32_t scratch) {
    const bool wide = p.pcm_format != 0;
    if (api.multi) {
        FUZZ_CHECK(scratch == (p.pcm_format == 0 ? 8208u : p.pcm_format <= 3 ? 16416u : 0u), scratch, p.pcm_format);
        FUZZ_CHECK(size >= sizeof(Zelvor_MultiInstance), size);
    } else {
        const bool stereo = p.in_channel == 2 && p.out_channel == 2;
        const uint32_t expect = wide ? (stereo ? 43168u : 39064u) : (stereo ? 21652u : 19600u);
        FUZZ_CHECK(size == expect, size, expect);
        FUZZ_CHECK(scratch == 0, scratch);
    }
}

class Session {
public:
    Session(const Api &api, const Style &style, Trace &trace) : api_(api), style_(style), trace_(trace) {}

    void run(Reader &r) {
        Zelvor_Param p = draw_param(r, api_.multi);
        if (!try_open(p)) {
            p = bring_into_range(p, api_.multi);
            FUZZ_CHECK(try_open(p), p.in_sampling_rate, p.out_sampling_rate);
        }
        for (int op = 0; op < kMaxOps && !r.empty(); ++op) {
            const uint8_t code = r.u8();
            const uint8_t variant = code >> 3;
            switch (code % 8) {
                case 4: set_rate(draw_rate(r)); break;
                case 5: reset(); break;
                case 6: try_open(draw_param(r, api_.multi)); break;
                case 7: hostile_call(r, variant); break;
                default: process(r); break;
            }
        }
    }

private:
    uint32_t in_frame() const { return in_sample_bytes(param_.pcm_format) * param_.in_channel; }
    uint32_t out_frame() const {
        return out_sample_bytes(param_.pcm_format) * (api_.multi ? param_.in_channel : param_.out_channel);
    }

    void check_memory(const char *what) {
        work_->check_guards(what);
        if (scratch_) scratch_->check_guards(what);
    }

    // Opens p in the current buffer when it fits there, else in a fresh one.
    // Returns whether the open succeeded; a refusal must leave everything as
    // it was and the current instance (if any) in service.
    bool try_open(const Zelvor_Param &p) {
        uint32_t size = 0, scratch = 0;
        FUZZ_CHECK(api_.get_size(&size, &scratch, &p) == 0);
        check_sizes(api_, p, size, scratch);
        const bool ok = api_.param_ok(p);
        // A record the open refuses may report any size (nothing is
        // validated there); offer it the current buffer, or one of at most
        // the largest size a valid record needs.
        const bool fresh = !work_ || (ok && work_->size() < size);
        if (!ok) size = std::min<uint32_t>(size, kLargestWorkingBuffer);
        Region *target = work_;
        Region grown(fresh ? size : 0, style_);
        if (fresh) target = &grown;
        const std::vector<unsigned char> before = target->snapshot();
        void *h = &trace_;  // any value the open must leave alone on refusal
        const int32_t status = api_.open(&h, target->data(), &p);
        trace_.add(status);
        target->check_guards("open wrote outside the working buffer");
        if (!ok) {
            FUZZ_CHECK(status == -1, status);
            FUZZ_CHECK(h == &trace_);
            FUZZ_CHECK(target->same_as(before));
            return false;
        }
        FUZZ_CHECK(status == 0, status, p.in_sampling_rate);
        FUZZ_CHECK(h == target->data());
        if (fresh) {
            owned_.emplace_back(std::move(grown));
            work_ = &owned_.back();
        }
        handle_ = h;
        param_ = p;
        if (api_.multi) {
            owned_scratch_.emplace_back(scratch, style_);
            scratch_ = &owned_scratch_.back();
        }
        return true;
    }

    void process(Reader &r) {
        const uint32_t offered = draw_count(r);
        const uint32_t room = draw_count(r);
        Region in(offered, style_);
        fill_input(r, in.data(), offered, in_sample_bytes(param_.pcm_format));
        const std::vector<unsigned char> in_copy = in.snapshot();
        Region out(room, style_);
        // A single instance ignores its scratch argument: offer one sometimes
        // and see that it stays untouched.
        Region unused(16, style_);
        void *scratch = api_.multi ? static_cast<void *>(scratch_->data())
                                   : (offered & 1 ? static_cast<void *>(unused.data()) : nullptr);
        uint32_t in_count = offered, out_count = room;
        const int32_t used = api_.process(handle_, scratch, in.data(), &in_count, out.data(), &out_count);
        trace_.add(used);
        trace_.add(in_count);
        trace_.add(out_count);

        check_memory("process wrote outside the working or scratch buffer");
        in.check_guards("process wrote around the input block");
        FUZZ_CHECK(in.same_as(in_copy));
        unused.check("process wrote to a scratch buffer it does not use", 0);
        FUZZ_CHECK(used >= 0, used);
        const uint32_t consumed = static_cast<uint32_t>(used);
        FUZZ_CHECK(consumed <= offered - offered % in_frame(), consumed, offered);
        FUZZ_CHECK(consumed % in_frame() == 0, consumed, in_frame());
        FUZZ_CHECK(in_count == offered - consumed, in_count, offered - consumed);
        FUZZ_CHECK(out_count <= room - room % out_frame(), out_count, room);
        FUZZ_CHECK(out_count % out_frame() == 0, out_count, out_frame());
        out.check("process wrote past the reported output or outside the block", out_count);
        trace_.add(out.data(), out_count);
    }

    void set_rate(uint32_t rate) {
        const std::vector<unsigned char> before = work_->snapshot();
        const int32_t status = api_.set_rate(handle_, rate);
        trace_.add(status);
        check_memory("SetSamplingRate wrote outside the working buffer");
        const uint32_t o = param_.out_sampling_rate;
        if (api_.multi) {
            FUZZ_CHECK(status == -1, status);
        } else {
            const bool far = rate / 50 > o || o / 50 > rate || (o == 0 && rate != 0);
            FUZZ_CHECK(status == (far ? -2 : 0), status, rate);
            if (status == 0) {
                if (rate == current_in_rate()) FUZZ_CHECK(work_->same_as(before));
                param_.in_sampling_rate = rate;
            }
        }
        if (status < 0) FUZZ_CHECK(work_->same_as(before), status);
    }

    uint32_t current_in_rate() const { return param_.in_sampling_rate; }

    void reset() {
        const std::vector<unsigned char> before = work_->snapshot();
        const int32_t status = api_.reset(handle_);
        trace_.add(status);
        check_memory("Reset wrote outside the working buffer");
        FUZZ_CHECK(status == (api_.multi ? -1 : 0), status);
        if (status < 0) FUZZ_CHECK(work_->same_as(before));
    }

    // Calls a careless caller makes: null pointers, a misaligned buffer. All
    // must be refused with -1, changing nothing.
    void hostile_call(Reader &r, uint8_t variant) {
        const std::vector<unsigned char> work_before = work_->snapshot();
        const std::vector<unsigned char> scratch_before = scratch_ ? scratch_->snapshot() : std::vector<unsigned char>{};
        uint32_t in_count = 64, out_count = 64;
        Region in(64, style_);
        Region out(64, style_);
        uint32_t size = 7, scratch_size = 7;
        void *h = &trace_;
        int32_t status = 0;
        switch (variant % 12) {
            case 0: status = api_.process(nullptr, scratch_ ? scratch_->data() : nullptr, in.data(), &in_count, out.data(), &out_count); break;
            case 1: status = api_.process(handle_, scratch_ ? scratch_->data() : nullptr, nullptr, &in_count, out.data(), &out_count); break;
            case 2: status = api_.process(handle_, scratch_ ? scratch_->data() : nullptr, in.data(), nullptr, out.data(), &out_count); break;
            case 3: status = api_.process(handle_, scratch_ ? scratch_->data() : nullptr, in.data(), &in_count, nullptr, &out_count); break;
            case 4: status = api_.process(handle_, scratch_ ? scratch_->data() : nullptr, in.data(), &in_count, out.data(), nullptr); break;
            case 5:
                // Only the wrapper needs scratch.
                if (!api_.multi) return;
                status = api_.process(handle_, nullptr, in.data(), &in_count, out.data(), &out_count);
                break;
            case 6: status = api_.set_rate(nullptr, draw_rate(r)); break;
            case 7: status = api_.reset(nullptr); break;
            case 8: status = api_.open(nullptr, work_->data(), &param_); break;
            case 9: status = api_.open(&h, nullptr, &param_); break;
            case 10: status = api_.open(&h, work_->data(), nullptr); break;
            default: {
                // Misaligned by 1 to alignof - 1 bytes; the tail beyond the
                // buffer is never reached because the open refuses first.
                const size_t skew = 1 + r.u8() % (alignof(Zelvor_Instance) - 1);
                status = api_.open(&h, work_->data() + skew, &param_);
                break;
            }
        }
        trace_.add(status);
        FUZZ_CHECK(status == -1, status, variant % 12);
        FUZZ_CHECK(h == &trace_);
        FUZZ_CHECK(in_count == 64 && out_count == 64, in_count, out_count);
        FUZZ_CHECK(work_->same_as(work_before));
        if (scratch_) FUZZ_CHECK(scratch_->same_as(scratch_before));
        in.check("refused call wrote to its input block", 0);
        out.check("refused call wrote to its output block", 0);
        check_memory("refused call wrote outside the working buffer");
        // The size queries refuse null pointers too, writing nothing.
        if (variant & 0x10) {
            FUZZ_CHECK(api_.get_size(nullptr, &scratch_size, &param_) == -1);
            FUZZ_CHECK(api_.get_size(&size, nullptr, &param_) == -1);
            FUZZ_CHECK(api_.get_size(&size, &scratch_size, nullptr) == -1);
            FUZZ_CHECK(size == 7 && scratch_size == 7);
        }
    }

    const Api &api_;
    Style style_;
    Trace &trace_;
    // Every buffer lives to the end of the run; a list keeps their addresses.
    std::list<Region> owned_;
    std::list<Region> owned_scratch_;
    Region *work_ = nullptr;
    Region *scratch_ = nullptr;
    void *handle_ = nullptr;
    Zelvor_Param param_{};
};

}  // namespace

// Set by LLVMFuzzerInitialize from RODUVIVIR_FUZZ_KIND: -1 both kinds, 0 single
// instances only, 1 the wrapper only. The replay runner leaves it at -1.
static int g_forced_kind = -1;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (const char *kind = std::getenv("RODUVIVIR_FUZZ_KIND")) {
        if (std::strcmp(kind, "single") == 0) g_forced_kind = 0;
        if (std::strcmp(kind, "multi") == 0) g_forced_kind = 1;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const bool multi = data[0] & 1;
    // Inputs of the other kind stay out of a one-kind corpus, so every input
    // kept reproduces as it is under the replay runner.
    if (g_forced_kind >= 0 && static_cast<int>(multi) != g_forced_kind) return -1;
    const Api api{multi};
    Trace traces[2];
    const Style styles[2] = {{0xA5, 0x5A}, {0x3C, 0xC3}};
    for (int i = 0; i < 2; ++i) {
        Reader r(data + 1, size - 1);
        Session s(api, styles[i], traces[i]);
        s.run(r);
    }
    if (traces[0].bytes != traces[1].bytes) {
        size_t at = 0;
        while (at < std::min(traces[0].bytes.size(), traces[1].bytes.size()) && traces[0].bytes[at] == traces[1].bytes[at]) ++at;
        fail("the same schedule gave different bytes on differently filled buffers", static_cast<long long>(at),
             static_cast<long long>(traces[0].bytes.size()));
    }
    return 0;
}
