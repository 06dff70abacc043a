// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Raw interleaved little-endian PCM on standard input.
#include <cerrno>
#include <cstring>
#include <vector>

#include "error.h"
#include "input_source.h"

namespace convert {

namespace {

size_t bytes_per_sample(int bits) {
    return static_cast<size_t>(bits / 8);
}

// Turns the byte stream into whole frames of int32_t samples, one read() at a time. The layout
// comes entirely from the RawFormat, since the bytes carry no header, and the length stays unknown
// until the stream ends. The stream is borrowed: nothing here closes it.
class RawSource final : public InputSource {
  public:
    RawSource(std::FILE *stream, const RawFormat &format) : stream_(stream), format_(format) {}

    uint32_t rate() const override { return format_.rate; }
    uint32_t channels() const override { return format_.channels; }
    host::SampleKind kind() const override { return format_.kind; }
    std::optional<uint64_t> frames() const override { return std::nullopt; }
    bool streams() const override { return true; }
    std::string description() const override {
        return std::string("raw ") + host::sample_name(format_.kind) + " little-endian PCM";
    }

    // Needs max_frames of at least 1 and a nonzero channel count: the carried bytes must fit in
    // the buffer, and the frame size is a divisor below. At the end of the stream it returns 0,
    // and goes on doing so.
    size_t read(int32_t *dst, size_t max_frames) override {
        const int bits = host::sample_bits(format_.kind);
        const size_t sample_bytes = bytes_per_sample(bits);
        const size_t frame_bytes = sample_bytes * format_.channels;
        bytes_.resize(max_frames * frame_bytes);
        // A partial frame from the previous read goes in front; one left at the
        // very end of the stream is dropped.
        size_t have = carry_.size();
        if (have != 0) std::memcpy(bytes_.data(), carry_.data(), have);
        while (have < frame_bytes && !std::feof(stream_)) {
            have += std::fread(bytes_.data() + have, 1, bytes_.size() - have, stream_);
            if (std::ferror(stream_))
                throw failure(std::string("error reading standard input: ") + std::strerror(errno));
        }
        const size_t frames = have / frame_bytes;
        // What remains is shorter than one frame, so the next call has room for it in front of at
        // least one whole frame.
        carry_.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(frames * frame_bytes),
                      bytes_.begin() + static_cast<std::ptrdiff_t>(have));
        const unsigned char *p = bytes_.data();
        for (size_t i = 0; i < frames * format_.channels; ++i, p += sample_bytes) {
            // The sample's bytes go to the top of the word so that its sign bit lands in bit 31,
            // and the shift back down copies that sign. For 24 bits the shifts are 8, 16 and 24:
            // bytes 00 00 80 make 0x80000000, then -8388608. The result keeps the sample's own
            // width and is not scaled up to 32 bits.
            uint32_t word = 0;
            for (size_t b = 0; b < sample_bytes; ++b)
                word |= uint32_t{p[b]} << (8 * (b + 4 - sample_bytes));
            dst[i] = static_cast<int32_t>(word) >> (32 - bits); // sign-extends
        }
        return frames;
    }

  private:
    std::FILE *stream_;
    RawFormat format_;
    std::vector<unsigned char> bytes_;
    std::vector<unsigned char> carry_;
};

} // namespace

std::unique_ptr<InputSource> open_raw_source(std::FILE *stream, const RawFormat &format) {
    return std::make_unique<RawSource>(stream, format);
}

} // namespace convert
