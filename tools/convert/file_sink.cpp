// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The output written through libsndfile, into a temporary file or a stream.
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "error.h"
#include "host/sample_kind.h"
#include "output_destination.h"
#include "output_sink.h"
#include "sndfile_names.h"
#include "type_limits.h"

namespace convert {

namespace {

uint64_t frame_bytes(const FileSinkSettings &settings) {
    return uint64_t{static_cast<uint32_t>(settings.sample.bits / 8)} * settings.channels;
}

std::string frames_text(uint64_t frames, const FileSinkSettings &settings) {
    return std::to_string(frames) + " frames (" + std::to_string(frames * frame_bytes(settings)) +
           " bytes)";
}

// How a file of WAV's limit is written where it may pass it.
enum class WavAs { wav, rf64, rf64_or_wav };

class FileSink final : public OutputSink {
  public:
    FileSink(const FileSinkSettings &settings, WidthReducer reducer, TypeLimit limit,
             WavAs wav_as)
        : settings_(settings), reducer_(reducer), limit_(limit), wav_as_(wav_as) {
        SF_INFO info =
            format_info(settings.major_format, settings.sample, settings.channels, settings.rate);
        // A WAV file names its speakers only in the extensible form.
        if (settings.major_format == SF_FORMAT_WAV &&
            settings.metadata.channel_map.size() == settings.channels)
            info.format = (info.format & ~SF_FORMAT_TYPEMASK) | SF_FORMAT_WAVEX;
        destination_ = settings.target.kind == OutputTarget::Kind::file
                           ? make_file_destination(settings.target)
                           : make_stream_destination(settings.target, info.format, settings.frames);
        description_ = format_description(info.format);
        file_ = destination_->open(info);
        // libsndfile writes a plain WAV header after all when the file stays
        // below 4 GiB.
        if (wav_as_ == WavAs::rf64_or_wav)
            sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        write_metadata(file_, settings.metadata, static_cast<int>(settings.channels));
    }
    ~FileSink() override {
        if (file_ != nullptr)
            sf_close(file_);
    }
    FileSink(const FileSink &) = delete;
    FileSink &operator=(const FileSink &) = delete;

    uint32_t channels() const override { return settings_.channels; }

    void write(const int32_t *samples, size_t frames) override {
        account_for(frames);
        const size_t count = frames * settings_.channels;
        const auto wanted = static_cast<sf_count_t>(frames);
        sf_count_t written = 0;
        if (settings_.sample.encoding == Encoding::floating) {
            // Exact in double; libsndfile rounds to float for 32-bit files.
            floats_.resize(count);
            for (size_t i = 0; i < count; ++i)
                floats_[i] = host::scale_to_unit(samples[i]);
            written = sf_writef_double(file_, floats_.data(), wanted);
        } else {
            buffer_.resize(count);
            reducer_.reduce(samples, buffer_.data(), count);
            written = sf_writef_int(file_, buffer_.data(), wanted);
        }
        if (written != wanted)
            throw write_failure(sf_strerror(file_));
    }

    // 16-bit samples go into a 16-bit PCM file as they are: rounding them to
    // 16 bits changes nothing, and the reducer dithers only wider samples.
    void write_16bit(const int16_t *samples, size_t frames) override {
        const bool stores_16bit = settings_.sample == StoredSample{16, Encoding::signed_int};
        if (!stores_16bit || reducer_.bits() != 16 || reducer_.dithering()) {
            OutputSink::write_16bit(samples, frames);
            return;
        }
        account_for(frames);
        const auto wanted = static_cast<sf_count_t>(frames);
        if (sf_writef_short(file_, samples, wanted) != wanted)
            throw write_failure(sf_strerror(file_));
    }

    void commit() override {
        refuse_unreadable_length();
        // libsndfile writes a FLAC header with the first samples: without
        // any, the file would be empty, which nothing reads as FLAC.
        if (frames_ == 0 && (settings_.major_format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
            sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (closed != 0 || destination_->write_error() != 0)
            throw write_failure(sf_error_number(closed));
        destination_->complete();
        if (wav_as_ == WavAs::rf64_or_wav && !written_as_rf64())
            description_ = format_description(SF_FORMAT_WAV | sub_format());
        if (wav_as_ != WavAs::wav && description_.starts_with("RF64"))
            description_ += " (WAV cannot hold 4 GiB of audio)";
    }

    std::string description() const override { return description_; }

  private:
    // Counts the frames about to be written: past the type's limit the file
    // fails with the reason, and is not kept.
    void account_for(size_t frames) {
        frames_ += frames;
        if (!limit_.holds(frames_, frame_bytes(settings_)))
            throw failure("error writing " + settings_.target.name + ": " +
                          type_name(settings_.major_format) + " holds at most " +
                          limit_.text() + ", and the output passed that; write caf, w64 or " +
                          "rf64 instead");
    }

    // libsndfile reads an SDS file whose samples fit in its first 120-byte
    // data packet back as empty (it takes 7 bits per byte).
    void refuse_unreadable_length() const {
        if ((settings_.major_format & SF_FORMAT_TYPEMASK) != SF_FORMAT_SDS || frames_ == 0)
            return;
        const uint64_t packet_frames = 120 / ((settings_.sample.bits + 6) / 7);
        if (frames_ <= packet_frames)
            throw failure("cannot write " + settings_.target.name + ": libsndfile reads an " +
                          "SDS file of " + std::to_string(packet_frames) + " frames or fewer " +
                          "back as empty, and the output has " + std::to_string(frames_) +
                          "; write another type");
    }

    int sub_format() const {
        return format_info(settings_.major_format, settings_.sample, settings_.channels,
                           settings_.rate)
                   .format &
               SF_FORMAT_SUBMASK;
    }

    // Whether the finished file begins as an RF64 file.
    bool written_as_rf64() const {
        char magic[4] = {};
        std::FILE *file = std::fopen(settings_.target.path.c_str(), "rb");
        if (file == nullptr)
            return true;
        const bool rf64 = std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "RF64", 4) == 0;
        std::fclose(file);
        return rf64;
    }

    // The destination's own error says more than libsndfile's summary.
    ConvertError write_failure(const char *libsndfile_error) const {
        // A non-zero value is an errno code, hence strerror; with 0 the libsndfile text is used.
        const int error = destination_->write_error();
        return failure("error writing " + settings_.target.name + ": " +
                       (error != 0 ? std::strerror(error) : libsndfile_error));
    }

    FileSinkSettings settings_;
    WidthReducer reducer_;
    TypeLimit limit_;
    WavAs wav_as_;
    uint64_t frames_ = 0;
    std::unique_ptr<OutputDestination> destination_;
    // Null before open succeeds and again after commit has closed it.
    SNDFILE *file_ = nullptr;
    std::string description_;
    std::vector<int32_t> buffer_;
    std::vector<double> floats_;
};

} // namespace

// Asks libsndfile about the combination of type, sample format, channels and rate without opening
// anything.
bool type_holds(int major_format, StoredSample sample, uint32_t channels, uint32_t rate) {
    SF_INFO info = format_info(major_format, sample, channels, rate);
    return sf_format_check(&info) != 0;
}

std::unique_ptr<OutputSink> open_file_sink(const FileSinkSettings &settings, WidthReducer reducer) {
    if (!type_holds(settings.major_format, settings.sample, settings.channels, settings.rate))
        throw failure("cannot write " + settings.target.name + ": its file type cannot hold " +
                      describe(settings.sample) + " with " + std::to_string(settings.channels) +
                      (settings.channels == 1 ? " channel" : " channels") + " at " +
                      std::to_string(settings.rate) + " Hz");
    // Only files are held to their type's limit: a stream's header cannot
    // be completed anyway.
    if (settings.target.kind != OutputTarget::Kind::file)
        return std::make_unique<FileSink>(settings, reducer, TypeLimit{}, WavAs::wav);
    const TypeLimit limit = type_limit(settings.major_format);
    const std::optional<uint64_t> &bound = settings.frames_bound;
    const bool fits = bound && limit.holds(*bound, frame_bytes(settings));
    if (settings.major_format == SF_FORMAT_WAV && !fits) {
        FileSinkSettings rf64 = settings;
        rf64.major_format = SF_FORMAT_RF64;
        return std::make_unique<FileSink>(rf64, reducer, TypeLimit{},
                                          bound ? WavAs::rf64 : WavAs::rf64_or_wav);
    }
    if (bound && !fits)
        throw failure("cannot write " + settings.target.name + ": " +
                      type_name(settings.major_format) + " holds at most " + limit.text() +
                      ", and the output is to have up to " + frames_text(*bound, settings) +
                      "; write caf, w64 or rf64 instead");
    return std::make_unique<FileSink>(settings, reducer, limit, WavAs::wav);
}

} // namespace convert
