// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The output written through libsndfile, into a temporary file or a stream.
#include <sndfile.h>

#include <cstring>
#include <vector>

#include "error.h"
#include "host/sample_kind.h"
#include "output_destination.h"
#include "output_sink.h"
#include "sndfile_names.h"

namespace convert {

namespace {

class FileSink final : public OutputSink {
  public:
    FileSink(const FileSinkSettings &settings, WidthReducer reducer)
        : settings_(settings), reducer_(reducer) {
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
        const auto wanted = static_cast<sf_count_t>(frames);
        if (sf_writef_short(file_, samples, wanted) != wanted)
            throw write_failure(sf_strerror(file_));
    }

    void commit() override {
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (closed != 0 || destination_->write_error() != 0)
            throw write_failure(sf_error_number(closed));
        destination_->complete();
    }

    std::string description() const override { return description_; }

  private:
    // The destination's own error says more than libsndfile's summary.
    ConvertError write_failure(const char *libsndfile_error) const {
        const int error = destination_->write_error();
        return failure("error writing " + settings_.target.name + ": " +
                       (error != 0 ? std::strerror(error) : libsndfile_error));
    }

    FileSinkSettings settings_;
    WidthReducer reducer_;
    std::unique_ptr<OutputDestination> destination_;
    SNDFILE *file_ = nullptr;
    std::string description_;
    std::vector<int32_t> buffer_;
    std::vector<double> floats_;
};

} // namespace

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
    return std::make_unique<FileSink>(settings, reducer);
}

} // namespace convert
