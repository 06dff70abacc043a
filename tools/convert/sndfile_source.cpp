// Audio files read through libsndfile.
#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio_source.h"
#include "error.h"
#include "sndfile_names.h"

namespace convert {

namespace {

SampleKind kind_of(int format) {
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
    case SF_FORMAT_ALAC_16: return SampleKind::int16;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24: return SampleKind::int24;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III: return SampleKind::floating;
    default:
        return SampleKind::int32; // libsndfile delivers any integer codec as left-justified 32-bit
    }
}

class SndfileSource final : public AudioSource {
  public:
    explicit SndfileSource(const std::string &path) : path_(path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            throw failure("cannot read '" + path + "': " + std::strerror(errno));
        if (S_ISDIR(st.st_mode))
            throw failure("cannot read '" + path + "': it is a directory");
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
        if (file_ == nullptr)
            throw failure("cannot read '" + path + "' as audio: " + sf_strerror(nullptr));
        if (info_.samplerate <= 0 || info_.channels <= 0)
            throw failure("'" + path + "' has no usable sampling rate or channel count");
        kind_ = kind_of(info_.format);
    }
    ~SndfileSource() override { sf_close(file_); }
    SndfileSource(const SndfileSource &) = delete;
    SndfileSource &operator=(const SndfileSource &) = delete;

    uint32_t rate() const override { return static_cast<uint32_t>(info_.samplerate); }
    uint32_t channels() const override { return static_cast<uint32_t>(info_.channels); }
    SampleKind kind() const override { return kind_; }
    std::optional<uint64_t> frames() const override {
        if (info_.frames < 0 || info_.frames == SF_COUNT_MAX)
            return std::nullopt;
        return static_cast<uint64_t>(info_.frames);
    }
    std::string description() const override { return format_description(info_.format); }

    size_t read(int32_t *dst, size_t max_frames) override {
        const size_t samples = max_frames * channels();
        sf_count_t got = 0;
        if (kind_ == SampleKind::floating) {
            scratch_.resize(samples);
            got = sf_readf_double(file_, scratch_.data(), static_cast<sf_count_t>(max_frames));
            for (size_t i = 0; i < static_cast<size_t>(got) * channels(); ++i)
                dst[i] = scale_to_int32(scratch_[i]);
        } else {
            got = sf_readf_int(file_, dst, static_cast<sf_count_t>(max_frames));
            const int shift = 32 - sample_bits(kind_);
            for (size_t i = 0; i < static_cast<size_t>(got) * channels(); ++i)
                dst[i] >>= shift; // libsndfile left-justifies; the library wants the value
        }
        if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR)
            throw failure("error reading '" + path_ + "': " + sf_strerror(file_));
        return static_cast<size_t>(got);
    }

  private:
    std::string path_;
    SF_INFO info_{};
    SNDFILE *file_ = nullptr;
    SampleKind kind_ = SampleKind::int16;
    std::vector<double> scratch_;
};

} // namespace

std::unique_ptr<AudioSource> open_file_source(const std::string &path) {
    return std::make_unique<SndfileSource>(path);
}

} // namespace convert
