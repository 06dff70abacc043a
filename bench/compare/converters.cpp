// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "compare/converters.h"

#include <samplerate.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <vector>

#include "compare/heap_meter.h"
#include "roduvivir32.h"

namespace roduvivir_compare {
namespace {

// Puts four resamplers behind one Converter interface, so that each can be fed the same
// interleaved 16-bit or 32-bit blocks. A kKinds entry names an opener, which builds an adapter and
// returns null if its set-up fails. Converter::process then calls the adapter's convert, which
// loops over the library until the whole block is taken and returns the frames made, or -1 on an
// error or a stall. The adapters call start_metering after sizing their own conversion buffers and
// before creating the resampler's state, and process reads the heap again after the first block.
class Ours final : public Converter {
public:
    bool open(uint32_t in_rate, uint32_t out_rate, uint32_t channels, Width width) {
        frame_bytes_ = static_cast<uint32_t>(channels * sample_bytes(width));
        const Zelvor_Param param{in_rate, channels, out_rate, channels,
                                 width == Width::S16 ? ZELVOR_PCM_S16 : ZELVOR_PCM_S32};
        // The size query and the open below must get the same param, since the buffer is sized for
        // it. The scratch size goes unused: convert passes a null scratch pointer.
        uint32_t size = 0, scratch = 0;
        if (Zelvor_GetBufferSize(&size, &scratch, &param) != 0) return false;
        // Metering starts before the buffer is allocated, so that the buffer counts as this
        // converter's memory.
        start_metering();
        // Rounds up to whole 8-byte words: a size of 1001 gives 126 words, or 1008 bytes. handle_
        // is opened on this memory, so buffer_ must not be resized afterwards.
        buffer_.assign((size + 7) / 8, 0);  // the working buffer is the whole state
        return Zelvor_Open(&handle_, buffer_.data(), &param) == 0;
    }

    long convert(const void *in, size_t frames, void *out, size_t room) override {
        const auto *src = static_cast<const unsigned char *>(in);
        auto *dst = static_cast<unsigned char *>(out);
        size_t used = 0, made = 0;
        while (used < frames) {
            uint32_t in_bytes = static_cast<uint32_t>((frames - used) * frame_bytes_);
            uint32_t out_bytes = static_cast<uint32_t>((room - made) * frame_bytes_);
            // Takes byte counts, not frames. The result is the input bytes consumed, and out_bytes
            // goes in as the space left and comes back as the bytes written. With 16-bit stereo a
            // frame is 4 bytes, so r = 4096 moves used on by 1024 frames.
            const int32_t r = Zelvor_Process(handle_, nullptr, src + used * frame_bytes_,
                                             &in_bytes, dst + made * frame_bytes_, &out_bytes);
            // Zero is treated as a failure too: with no input consumed, used would not move and
            // the loop might not end.
            if (r <= 0) return -1;
            used += static_cast<uint32_t>(r) / frame_bytes_;
            made += out_bytes / frame_bytes_;
        }
        return static_cast<long>(made);
    }

private:
    std::vector<uint64_t> buffer_;  // 8-byte aligned
    void *handle_ = nullptr;
    uint32_t frame_bytes_ = 2;
};

// speexdsp: the int16 API for 16-bit samples; for 32-bit samples, which it
// has no integer API for, the float API with the caller's conversion.
class Speex final : public Converter {
public:
    bool open(uint32_t in_rate, uint32_t out_rate, uint32_t channels, Width width, int quality) {
        channels_ = channels;
        width_ = width;
        // The 16-bit path hands the caller's buffers straight to the library, so it needs no float
        // buffers. They are allocated before metering starts, which keeps them out of the state
        // size.
        if (width == Width::S32) {
            in_.resize(kBlockFrames * channels);
            out_.resize(room_for(kBlockFrames, in_rate, out_rate) * channels);
        }
        start_metering();
        int err = 0;
        state_ = speex_resampler_init(channels, in_rate, out_rate, quality, &err);
        return state_ != nullptr && err == RESAMPLER_ERR_SUCCESS;
    }
    ~Speex() override {
        // state_ is still null if open was not reached or the library refused the settings.
        if (state_) speex_resampler_destroy(state_);
    }

    long convert(const void *in, size_t frames, void *out, size_t room) override {
        if (width_ == Width::S16) {
            return convert16(static_cast<const int16_t *>(in), frames,
                             static_cast<int16_t *>(out), room);
        }
        return convert32(static_cast<const int32_t *>(in), frames, static_cast<int32_t *>(out),
                         room);
    }

private:
    long convert16(const int16_t *in, size_t frames, int16_t *out, size_t room) {
        size_t used = 0, made = 0;
        while (used < frames) {
            // Speex counts samples per channel, that is frames, while the pointers move by
            // samples, hence the factor channels_. The call overwrites both lengths with what it
            // consumed and wrote.
            spx_uint32_t in_len = static_cast<spx_uint32_t>(frames - used);
            spx_uint32_t out_len = static_cast<spx_uint32_t>(room - made);
            speex_resampler_process_interleaved_int(state_, in + used * channels_, &in_len,
                                                    out + made * channels_, &out_len);
            // A call that neither takes nor gives anything would repeat forever, for example once
            // room is used up, so it ends the conversion.
            if (in_len == 0 && out_len == 0) return -1;
            used += in_len;
            made += out_len;
        }
        return static_cast<long>(made);
    }

    long convert32(const int32_t *in, size_t frames, int32_t *out, size_t room) {
        size_t made = 0;
        for (size_t done = 0; done < frames;) {
            // in_ holds kBlockFrames frames, so a longer input is converted in pieces and the last
            // one may be shorter.
            const size_t n = frames - done < kBlockFrames ? frames - done : kBlockFrames;
            for (size_t i = 0; i < n * channels_; ++i) {
                // Scales full-scale integers to -1.0 up to 1.0: -2147483648 becomes -1.0 exactly.
                // The float result has 24 significant bits, so the lowest bits of large samples
                // are rounded away.
                in_[i] = static_cast<float>(in[done * channels_ + i] * (1.0 / 2147483648.0));
            }
            size_t used = 0;
            // The library may stop before the end of the piece when the output space fills, so it
            // is called again from where it left off.
            while (used < n) {
                const size_t space = out_.size() / channels_;
                spx_uint32_t in_len = static_cast<spx_uint32_t>(n - used);
                // Bounded by both the float buffer and what remains of the caller's room, because
                // the samples written to out_ are copied on to out.
                spx_uint32_t out_len =
                    static_cast<spx_uint32_t>(room - made < space ? room - made : space);
                speex_resampler_process_interleaved_float(state_, in_.data() + used * channels_,
                                                          &in_len, out_.data(), &out_len);
                if (in_len == 0 && out_len == 0) return -1;
                to_s32(out_.data(), out + made * channels_, out_len * channels_);
                used += in_len;
                made += out_len;
            }
            done += n;
        }
        return static_cast<long>(made);
    }

    // Rounds and clamps, as libsamplerate's float-to-int conversion does.
    static void to_s32(const float *in, int32_t *out, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            // The product is formed in double, where scaling a float by 2^31 is exact. nearbyint
            // follows the current rounding mode, by default to nearest with ties to even, so 2.5
            // gives 2.
            const double v = std::nearbyint(static_cast<double>(in[i]) * 2147483648.0);
            // Clamps before the cast, since converting an out-of-range double to int32_t is
            // undefined. An input of 1.0 scales to 2147483648, one past the largest int32_t, and
            // becomes INT32_MAX.
            out[i] = v >= 2147483647.0 ? INT32_MAX
                                       : (v <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(v));
        }
    }

    SpeexResamplerState *state_ = nullptr;
    std::vector<float> in_, out_;
    uint32_t channels_ = 1;
    Width width_ = Width::S16;
};

// libsamplerate works in float only: an integer caller converts on the way
// in and out with the library's own helpers, so those conversions are part of
// its cost and its output rounding.
class SampleRate final : public Converter {
public:
    bool open(uint32_t in_rate, uint32_t out_rate, uint32_t channels, Width width, int type) {
        channels_ = channels;
        width_ = width;
        // Output rate over input rate, as libsamplerate defines it: 48000 to 44100 gives 0.91875.
        ratio_ = static_cast<double>(out_rate) / in_rate;
        // Both widths need these float buffers. They are the caller's cost and are sized before
        // metering, so they do not count as library state.
        in_.resize(kBlockFrames * channels);
        out_.resize(room_for(kBlockFrames, in_rate, out_rate) * channels);
        start_metering();
        int err = 0;
        state_ = src_new(type, static_cast<int>(channels), &err);
        return state_ != nullptr && err == 0;
    }
    ~SampleRate() override {
        if (state_) src_delete(state_);
    }

    long convert(const void *in, size_t frames, void *out, size_t room) override {
        const size_t bytes = sample_bytes(width_);
        const auto *src = static_cast<const unsigned char *>(in);
        auto *dst = static_cast<unsigned char *>(out);
        size_t made = 0;
        for (size_t done = 0; done < frames;) {
            const size_t n = frames - done < kBlockFrames ? frames - done : kBlockFrames;
            // The array helpers count samples over all channels, unlike src_process, which counts
            // frames.
            const int len = static_cast<int>(n * channels_);
            const void *at = src + done * channels_ * bytes;
            if (width_ == Width::S16) {
                src_short_to_float_array(static_cast<const short *>(at), in_.data(), len);
            } else {
                src_int_to_float_array(static_cast<const int *>(at), in_.data(), len);
            }
            size_t used = 0;
            while (used < n) {
                const size_t space = out_.size() / channels_;
                const size_t want = room - made < space ? room - made : space;
                SRC_DATA d{};
                d.data_in = in_.data() + used * channels_;
                d.input_frames = static_cast<long>(n - used);
                d.data_out = out_.data();
                d.output_frames = static_cast<long>(want);
                d.src_ratio = ratio_;
                // The stream is left open, so frames the filter still holds back come out with
                // later blocks. The count returned for one block can therefore differ from frames
                // * ratio_.
                d.end_of_input = 0;
                if (src_process(state_, &d) != 0) return -1;
                // src_process can succeed without progress; giving up here keeps the loop from
                // running forever.
                if (d.input_frames_used == 0 && d.output_frames_gen == 0) return -1;
                const int out_len = static_cast<int>(d.output_frames_gen * channels_);
                void *to = dst + made * channels_ * bytes;
                if (width_ == Width::S16) {
                    // Converts the frames just generated into the caller's buffer at once, so the
                    // next pass can write out_ from its start again.
                    src_float_to_short_array(out_.data(), static_cast<short *>(to), out_len);
                } else {
                    src_float_to_int_array(out_.data(), static_cast<int *>(to), out_len);
                }
                used += static_cast<size_t>(d.input_frames_used);
                made += static_cast<size_t>(d.output_frames_gen);
            }
            done += n;
        }
        return static_cast<long>(made);
    }

private:
    SRC_STATE *state_ = nullptr;
    std::vector<float> in_, out_;
    double ratio_ = 1;
    uint32_t channels_ = 1;
    Width width_ = Width::S16;
};

// Integer input and output of the width asked for, one thread, and no
// dither: every converter here rounds its output the same way, and dither
// would only add noise and time.
class Soxr final : public Converter {
public:
    bool open(uint32_t in_rate, uint32_t out_rate, uint32_t channels, Width width,
              unsigned long recipe) {
        frame_bytes_ = channels * sample_bytes(width);
        const soxr_datatype_t type = width == Width::S16 ? SOXR_INT16_I : SOXR_INT32_I;
        soxr_io_spec_t io = soxr_io_spec(type, type);
        // Adds to the flags soxr_io_spec has set and does not replace them.
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        start_metering();
        soxr_error_t err = nullptr;
        state_ = soxr_create(in_rate, out_rate, channels, &err, &io, &quality, &runtime);
        // soxr reports failure through err, so both the handle and the error are checked.
        return state_ != nullptr && err == nullptr;
    }
    ~Soxr() override {
        if (state_) soxr_delete(state_);
    }

    long convert(const void *in, size_t frames, void *out, size_t room) override {
        const auto *src = static_cast<const unsigned char *>(in);
        auto *dst = static_cast<unsigned char *>(out);
        size_t used = 0, made = 0;
        while (used < frames) {
            size_t idone = 0, odone = 0;
            // soxr_process returns null on success and an error message otherwise. idone and odone
            // are frames, and either may fall short of what was offered.
            if (soxr_process(state_, src + used * frame_bytes_, frames - used, &idone,
                             dst + made * frame_bytes_, room - made, &odone) != nullptr) {
                return -1;
            }
            if (idone == 0 && odone == 0) return -1;
            used += idone;
            made += odone;
        }
        return static_cast<long>(made);
    }

private:
    soxr_t state_ = nullptr;
    size_t frame_bytes_ = 2;
};

// Setting is a template argument so that each pair of class and quality becomes a plain function
// of the same signature, which the table can store. If open fails, c is destroyed on return and
// its destructor releases whatever state was created.
template <class C, auto Setting>
std::unique_ptr<Converter> open_as(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                                   Width width) {
    auto c = std::make_unique<C>();
    if (!c->open(in_rate, out_rate, channels, width, Setting)) return nullptr;
    return c;
}

// Written out separately because Ours::open takes no quality setting, which open_as would pass.
std::unique_ptr<Converter> open_ours(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                                     Width width) {
    auto c = std::make_unique<Ours>();
    if (!c->open(in_rate, out_rate, channels, width)) return nullptr;
    return c;
}

// Each entry holds a short name, the description for 16-bit samples, the one for 32-bit samples,
// and the opener. The soxr recipes are cast to unsigned long to match the parameter of Soxr::open.
constexpr ConverterKind kKinds[] = {
    {"roduvivir32", "Zelvor_Process, pcm_format 0 (16-bit in and out)",
     "Zelvor_Process, pcm_format 3 (32-bit in and out)", open_ours},
    {"speex q3", "speexdsp, quality 3, int16 API",
     "speexdsp, quality 3, float API with 32-bit conversion", open_as<Speex, 3>},
    {"speex q5", "speexdsp, quality 5, int16 API",
     "speexdsp, quality 5, float API with 32-bit conversion", open_as<Speex, 5>},
    {"src fastest", "libsamplerate SRC_SINC_FASTEST, float API with 16-bit conversion",
     "libsamplerate SRC_SINC_FASTEST, float API with 32-bit conversion",
     open_as<SampleRate, SRC_SINC_FASTEST>},
    {"src medium", "libsamplerate SRC_SINC_MEDIUM_QUALITY, float API with 16-bit conversion",
     "libsamplerate SRC_SINC_MEDIUM_QUALITY, float API with 32-bit conversion",
     open_as<SampleRate, SRC_SINC_MEDIUM_QUALITY>},
    {"soxr QQ", "libsoxr SOXR_QQ, int16 in and out, no dither, 1 thread",
     "libsoxr SOXR_QQ, int32 in and out, 1 thread",
     open_as<Soxr, static_cast<unsigned long>(SOXR_QQ)>},
    {"soxr LQ", "libsoxr SOXR_LQ, int16 in and out, no dither, 1 thread",
     "libsoxr SOXR_LQ, int32 in and out, 1 thread",
     open_as<Soxr, static_cast<unsigned long>(SOXR_LQ)>},
    {"soxr MQ", "libsoxr SOXR_MQ, int16 in and out, no dither, 1 thread",
     "libsoxr SOXR_MQ, int32 in and out, 1 thread",
     open_as<Soxr, static_cast<unsigned long>(SOXR_MQ)>},
};

}  // namespace

// Records the live heap as the baseline. Whatever is allocated from here to the end of the first
// block and still held then counts as state, including allocations made elsewhere in the program.
void Converter::start_metering() { heap_at_open_ = heap_live_bytes(); }

long Converter::process(const void *in, size_t frames, void *out, size_t room) {
    const long made = convert(in, frames, out, room);
    // Some libraries set up their buffers on the first block: count them too.
    if (!metered_) {
        // Read after convert, so temporary memory the library has already freed is not included.
        // If 1000000 bytes were live at open and 1260000 are now, the state is 260000. Later
        // blocks leave the figure unchanged.
        state_bytes_ = static_cast<size_t>(heap_live_bytes() - heap_at_open_);
        metered_ = true;
    }
    return made;
}

// The span refers to the constexpr table, which lives as long as the program, so callers may keep
// it.
std::span<const ConverterKind> converter_kinds() { return kKinds; }

// Multiplies before dividing, so the ratio is not truncated first. For 1024 frames from 44100 to
// 48000 Hz the quotient is 1114, and 2 * 1115 + 8192 = 10422 frames. The result is in frames, so
// callers multiply by the channels; in_rate must not be zero.
size_t room_for(size_t frames, uint32_t in_rate, uint32_t out_rate) {
    // Twice the nominal output plus slack: peers may release buffered output
    // in bursts.
    return 2 * (frames * out_rate / in_rate + 1) + 8192;
}

const char *samplerate_version() { return src_get_version(); }
const char *soxr_version_string() { return soxr_version(); }

}  // namespace roduvivir_compare
