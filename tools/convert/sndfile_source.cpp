// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Audio files read through libsndfile.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "error.h"
#include "host/sample_types.h"
#include "input_source.h"
#include "sequential_input.h"
#include "sndfile_names.h"

namespace convert {

namespace {

host::SampleKind kind_of(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_GSM610:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_8:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16: return host::SampleKind::int16;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24: return host::SampleKind::int24;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return host::SampleKind::floating;
    default:
        // libsndfile delivers any integer codec as left-justified 32-bit.
        return host::SampleKind::int32;
    }
}

// Bytes a frame takes in the uncompressed encodings; 0 for the others.
size_t frame_bytes(const SF_INFO &info) {
    size_t sample = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: sample = 1; break;
    case SF_FORMAT_PCM_16: sample = 2; break;
    case SF_FORMAT_PCM_24: sample = 3; break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: sample = 4; break;
    case SF_FORMAT_DOUBLE: sample = 8; break;
    default: break;
    }
    return sample * static_cast<size_t>(info.channels);
}

// The frame count a header declares, as libsndfile reports it when the
// length of the stream is not known; none where the header holds no real
// count. Codecs and types without one give counts near 2^63, and a RIFF or
// AU data size of 0xFFFFFFFF ("up to the end", as streaming writers put it)
// gives a data size that fills its 32-bit field. Uncompressed data of 4 GiB
// or more counts as unknown too: the rule cannot tell it from that.
std::optional<uint64_t> declared_count(const SF_INFO &info) {
    if (info.frames <= 0)
        return std::nullopt;
    const auto frames = static_cast<uint64_t>(info.frames);
    const uint64_t bytes = frame_bytes(info);
    const bool real =
        bytes == 0 ? frames < (uint64_t{1} << 40) : frames <= (0xffffffff - bytes) / bytes;
    return real ? std::optional<uint64_t>(frames) : std::nullopt;
}

// The frame count the header of an uncompressed file declares, read as if
// its length were not known: libsndfile shortens the count of a file that
// ends early to what is there.
std::optional<uint64_t> declared_frames(const std::string &path, const SF_INFO &opened) {
    if (frame_bytes(opened) == 0)
        return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    SequentialInput header(fd, true);
    SF_INFO info{};
    SNDFILE *file = header.open(info);
    const auto count = file != nullptr ? declared_count(info) : std::nullopt;
    if (file != nullptr)
        sf_close(file);
    return count;
}

// Throws for a failed read of a stream, which libsndfile takes for its end,
// and for a rewind the stream could not serve.
void check_stream(const SequentialInput &stream, const std::string &name) {
    if (stream.read_error() != 0)
        throw failure("error reading " + name + ": " + std::strerror(stream.read_error()));
    if (stream.lost())
        throw failure("cannot read " + name + ": libsndfile went back in it further than a "
                      "stream allows; give the input as a file");
}

class SndfileSource final : public InputSource {
  public:
    // name is the input for messages: "'in.wav'" or "standard input". A
    // source read from a stream holds it in stream, and reports the count
    // its header declares as its length.
    SndfileSource(std::string name, SNDFILE *file, const SF_INFO &info,
                  std::unique_ptr<SequentialInput> stream, std::optional<uint64_t> declared)
        : name_(std::move(name)), info_(info), file_(file), stream_(std::move(stream)),
          declared_(declared), kind_(kind_of(info.format)),
          metadata_(read_metadata(file, info.channels)) {}
    ~SndfileSource() override { sf_close(file_); }
    SndfileSource(const SndfileSource &) = delete;
    SndfileSource &operator=(const SndfileSource &) = delete;

    uint32_t rate() const override { return static_cast<uint32_t>(info_.samplerate); }
    uint32_t channels() const override { return static_cast<uint32_t>(info_.channels); }
    host::SampleKind kind() const override { return kind_; }
    StoredSample stored() const override {
        switch (info_.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_FLOAT: return {32, Encoding::floating};
        case SF_FORMAT_DOUBLE: return {64, Encoding::floating};
        default: return InputSource::stored(); // lossy codecs too: they carry no float samples
        }
    }
    std::optional<uint64_t> frames() const override {
        if (stream_)
            return declared_;
        if (info_.frames < 0 || info_.frames == SF_COUNT_MAX)
            return std::nullopt;
        return static_cast<uint64_t>(info_.frames);
    }
    std::optional<uint64_t> declared_frames() const override { return declared_; }
    bool streams() const override { return stream_ != nullptr; }
    std::string description() const override { return format_description(info_.format); }
    Metadata metadata() const override { return metadata_; }

    size_t read(int32_t *dst, size_t max_frames) override {
        const size_t samples = max_frames * channels();
        sf_count_t got = 0;
        if (kind_ == host::SampleKind::floating) {
            scratch_.resize(samples);
            got = sf_readf_double(file_, scratch_.data(), static_cast<sf_count_t>(max_frames));
            if (got > 0)
                host::check_no_nan(scratch_.data(), static_cast<size_t>(got) * channels(),
                                   channels(), name_, frames_read_);
            for (size_t i = 0; i < static_cast<size_t>(got) * channels(); ++i)
                dst[i] = host::scale_to_int32(scratch_[i]);
        } else {
            got = sf_readf_int(file_, dst, static_cast<sf_count_t>(max_frames));
            const int shift = 32 - host::sample_bits(kind_);
            for (size_t i = 0; i < static_cast<size_t>(got) * channels(); ++i)
                dst[i] >>= shift; // libsndfile left-justifies; the library wants the value
        }
        return checked(got);
    }

    // 16-bit PCM comes as it is stored; libsndfile gives the same values
    // through either call.
    size_t read_16bit(int16_t *dst, size_t max_frames) override {
        if ((info_.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16)
            return InputSource::read_16bit(dst, max_frames);
        return checked(sf_readf_short(file_, dst, static_cast<sf_count_t>(max_frames)));
    }

  private:
    // The frames a read gave; throws for a read error.
    size_t checked(sf_count_t got) {
        if (stream_)
            check_stream(*stream_, name_);
        if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR)
            throw failure("error reading " + name_ + ": " + sf_strerror(file_));
        frames_read_ += static_cast<uint64_t>(got);
        return static_cast<size_t>(got);
    }

    std::string name_;
    SF_INFO info_{};
    SNDFILE *file_ = nullptr;
    std::unique_ptr<SequentialInput> stream_;
    std::optional<uint64_t> declared_;
    uint64_t frames_read_ = 0; // where the next read starts, for messages
    host::SampleKind kind_ = host::SampleKind::int16;
    std::vector<double> scratch_;
    Metadata metadata_;
};

// Refuses (and closes) an opened input without a usable layout.
void check_layout(SNDFILE *file, const SF_INFO &info, const std::string &name) {
    if (info.samplerate > 0 && info.channels > 0)
        return;
    sf_close(file);
    throw failure(name + " has no usable sampling rate or channel count");
}

// An input read front to back: standard input, or a named pipe or device
// given by name. hint follows the message when libsndfile cannot tell what
// the stream holds.
std::unique_ptr<InputSource> open_stream(std::unique_ptr<SequentialInput> stream,
                                         const std::string &name, const std::string &hint) {
    SF_INFO info{};
    SNDFILE *file = stream->open(info);
    try {
        check_stream(*stream, name);
    } catch (...) {
        if (file != nullptr)
            sf_close(file);
        throw;
    }
    if (stream->needs_length())
        throw failure("cannot read " + name + ": libsndfile reads IFF (8SVX) and SDS only from "
                      "a file, whose length it knows; give the input as a file");
    if (file == nullptr)
        throw failure("cannot read " + name + " as audio: " + sf_strerror(nullptr) + hint);
    check_layout(file, info, name);
    const auto declared = declared_count(info);
    return std::make_unique<SndfileSource>(name, file, info, std::move(stream), declared);
}

} // namespace

std::unique_ptr<InputSource> open_standard_input() {
    return open_stream(std::make_unique<SequentialInput>(STDIN_FILENO, false), "standard input",
                       " Raw PCM needs --in-format s16le|s24le|s32le:RATE:CHANNELS.");
}

std::unique_ptr<InputSource> open_file_source(const std::string &path) {
    const std::string name = "'" + path + "'";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw failure("cannot read " + name + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode))
        throw failure("cannot read " + name + ": it is a directory");
    if (!S_ISREG(st.st_mode)) {
        // A named pipe or a device: read front to back, as standard input.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            throw failure("cannot read " + name + ": " + std::strerror(errno));
        return open_stream(std::make_unique<SequentialInput>(fd, true), name, "");
    }
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw failure("cannot read " + name + " as audio: " + sf_strerror(nullptr));
    check_layout(file, info, name);
    return std::make_unique<SndfileSource>(name, file, info, nullptr,
                                           declared_frames(path, info));
}

} // namespace convert
