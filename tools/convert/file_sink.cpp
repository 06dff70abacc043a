// Audio files written through libsndfile, under a temporary name.
#include <sndfile.h>

#include <vector>

#include "audio_sink.h"
#include "error.h"
#include "sndfile_names.h"
#include "temp_file.h"

namespace convert {

namespace {

int pcm_subformat(int bits) {
    return bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32;
}

SF_INFO info_for(int major_format, int bits, uint32_t channels, uint32_t rate) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    // Headerless files are little-endian, as on the pipes.
    info.format =
        major_format | pcm_subformat(bits) | (major_format == SF_FORMAT_RAW ? SF_ENDIAN_LITTLE : 0);
    return info;
}

class FileSink final : public AudioSink {
  public:
    FileSink(const FileSinkSettings &settings, WidthReducer reducer)
        : settings_(settings), reducer_(reducer), temp_(settings.path) {
        SF_INFO info =
            info_for(settings.major_format, settings.bits, settings.channels, settings.rate);
        description_ = format_description(info.format);
        file_ = sf_open_fd(temp_.fd(), SFM_WRITE, &info, SF_TRUE);
        if (file_ == nullptr)
            throw failure("cannot write '" + settings.path + "': " + sf_strerror(nullptr));
        temp_.release_fd(); // libsndfile closes it
    }
    ~FileSink() override {
        if (file_ != nullptr)
            sf_close(file_);
    }
    FileSink(const FileSink &) = delete;
    FileSink &operator=(const FileSink &) = delete;

    void write(const int32_t *samples, size_t frames) override {
        const size_t count = frames * settings_.channels;
        buffer_.resize(count);
        reducer_.reduce(samples, buffer_.data(), count);
        if (sf_writef_int(file_, buffer_.data(), static_cast<sf_count_t>(frames)) !=
            static_cast<sf_count_t>(frames))
            throw failure("error writing '" + settings_.path + "': " + sf_strerror(file_));
    }

    void commit() override {
        const int closed = sf_close(file_);
        file_ = nullptr;
        if (closed != 0)
            throw failure("error writing '" + settings_.path + "': " + sf_error_number(closed));
        temp_.commit();
    }

    std::string description() const override { return description_; }

  private:
    FileSinkSettings settings_;
    WidthReducer reducer_;
    TempFile temp_;
    SNDFILE *file_ = nullptr;
    std::string description_;
    std::vector<int32_t> buffer_;
};

} // namespace

bool type_holds_width(int major_format, int bits, uint32_t channels, uint32_t rate) {
    SF_INFO info = info_for(major_format, bits, channels, rate);
    return sf_format_check(&info) != 0;
}

std::unique_ptr<AudioSink> open_file_sink(const FileSinkSettings &settings, WidthReducer reducer) {
    if (!type_holds_width(settings.major_format, settings.bits, settings.channels, settings.rate))
        throw failure("cannot write '" + settings.path + "': its file type cannot hold " +
                      std::to_string(settings.bits) + "-bit PCM with " +
                      std::to_string(settings.channels) + " channels at " +
                      std::to_string(settings.rate) + " Hz");
    return std::make_unique<FileSink>(settings, reducer);
}

} // namespace convert
