// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A stream that libsndfile writes as if it were a file, for the types whose
// writer seeks back only to update its header (FLAC's stream-info block,
// WAV's sizes). The start of the output is held in memory, where libsndfile
// may rewrite it freely, until it outgrows the hold; from then on the bytes
// go out as they come, and a rewrite of bytes already sent is dropped rather
// than written at the current position (which would corrupt the stream).
// WAV's sizes are set in the held header before it leaves: the exact ones
// when the output's length is known in advance, 0xFFFFFFFF otherwise.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "error.h"
#include "output_destination.h"
#include "riff_sizes.h"
#include "write_all.h"

namespace convert {

namespace {

// Enough for any header libsndfile writes, tags and channel masks included.
constexpr size_t hold_bytes = 1 << 16;

class HeldHeaderStream final : public OutputDestination {
  public:
    HeldHeaderStream(const OutputTarget &target, std::optional<uint64_t> frames)
        : target_(target), frames_(frames) {}
    ~HeldHeaderStream() override {
        if (fd_ >= 0 && !target_.path.empty())
            ::close(fd_);
    }
    HeldHeaderStream(const HeldHeaderStream &) = delete;
    HeldHeaderStream &operator=(const HeldHeaderStream &) = delete;

    SNDFILE *open(SF_INFO &info) override {
        info_ = info;
        fd_ = open_stream(target_);
        SF_VIRTUAL_IO io{&length, &seek, &read, &write, &tell};
        SNDFILE *file = sf_open_virtual(&io, SFM_WRITE, &info, this);
        if (file == nullptr)
            throw failure("cannot write " + target_.name + ": " + sf_strerror(nullptr));
        // Its peak values are only known at the end, when the header has gone.
        sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        return file;
    }

    int write_error() const override { return error_; }

    void complete() override {
        if (holding_)
            release();
        if (!target_.path.empty() && ::close(fd_) != 0 && error_ == 0)
            error_ = errno;
        fd_ = -1;
        if (error_ != 0)
            throw failure("error writing " + target_.name + ": " + std::strerror(error_));
    }

  private:
    static HeldHeaderStream &of(void *self) { return *static_cast<HeldHeaderStream *>(self); }

    static sf_count_t length(void *self) { return static_cast<sf_count_t>(of(self).end_); }
    static sf_count_t tell(void *self) { return static_cast<sf_count_t>(of(self).pos_); }
    static sf_count_t read(void *, sf_count_t, void *) { return 0; }

    static sf_count_t seek(sf_count_t offset, int whence, void *self) {
        HeldHeaderStream &s = of(self);
        const sf_count_t base = whence == SEEK_CUR   ? static_cast<sf_count_t>(s.pos_)
                                : whence == SEEK_END ? static_cast<sf_count_t>(s.end_)
                                                     : 0;
        if (base + offset < 0)
            return -1;
        s.pos_ = static_cast<uint64_t>(base + offset);
        return static_cast<sf_count_t>(s.pos_);
    }

    static sf_count_t write(const void *data, sf_count_t count, void *self) {
        HeldHeaderStream &s = of(self);
        s.put(static_cast<const char *>(data), static_cast<uint64_t>(count));
        return s.error_ != 0 ? 0 : count;
    }

    void put(const char *data, uint64_t count) {
        const uint64_t from = pos_;
        pos_ += count;
        end_ = std::max(end_, pos_);
        if (holding_) {
            if (held_.size() < pos_)
                held_.resize(pos_);
            std::memcpy(held_.data() + from, data, count);
            if (held_.size() > hold_bytes)
                release();
            return;
        }
        // Bytes before sent_ are a rewrite of what has gone: dropped.
        const uint64_t skip = std::min(count, sent_ > from ? sent_ - from : 0);
        if (skip == count || error_ != 0)
            return;
        if (from + skip > sent_)
            send(std::string(from + skip - sent_, '\0'));
        send(std::string(data + skip, count - skip));
    }

    void release() {
        holding_ = false;
        const int type = info_.format & SF_FORMAT_TYPEMASK;
        if (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX)
            set_riff_sizes(held_, frames_, info_);
        send(held_);
        held_.clear();
        held_.shrink_to_fit();
    }

    void send(const std::string &bytes) {
        if (error_ != 0)
            return;
        if (write_all(fd_, bytes.data(), bytes.size()) != bytes.size())
            error_ = errno;
        sent_ += bytes.size();
    }

    OutputTarget target_;
    std::optional<uint64_t> frames_;
    SF_INFO info_{};
    int fd_ = -1;
    uint64_t pos_ = 0, end_ = 0, sent_ = 0;
    bool holding_ = true;
    std::string held_;
    int error_ = 0;
};

} // namespace

std::unique_ptr<OutputDestination> make_held_header_stream(const OutputTarget &target,
                                                           std::optional<uint64_t> frames) {
    return std::make_unique<HeldHeaderStream>(target, frames);
}

} // namespace convert
