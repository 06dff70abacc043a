// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A stream (character device, named pipe, socket, standard output) written
// as the bytes come. For all types but those a held header serves,
// libsndfile writes into a pipe of ours, which makes it write every type in a
// form that never seeks back, or refuse a type that cannot be written so; a relay thread copies the pipe into the stream and
// keeps the first error. libsndfile would treat a character device as a
// file and seek on it.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "error.h"
#include "output_destination.h"
#include "sndfile_names.h"
#include "write_all.h"

namespace convert {

namespace {

// Whether the type may go into a stream at all: libsndfile accepts some
// that it then writes wrongly there.
bool may_stream(int format) {
    const OutputType *type = output_type_of(format);
    return type == nullptr || type->streams;
}

// The types whose writer seeks back only to update its header, which a held
// header serves: their stream is the file less those updates (or, for WAV,
// with the sizes set before the header leaves).
bool holds_header(int format) {
    const int type = format & SF_FORMAT_TYPEMASK;
    return type == SF_FORMAT_FLAC || type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX;
}

// Whether libsndfile can write info's format into a stream.
bool streams(SF_INFO info) {
    if (holds_header(info.format))
        return sf_format_check(&info) != 0;
    int fds[2];
    if (!may_stream(info.format) || sf_format_check(&info) == 0 || ::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    SNDFILE *file = sf_open_fd(fds[1], SFM_WRITE, &info, SF_FALSE);
    if (file != nullptr)
        sf_close(file); // the few header bytes fit in the pipe
    ::close(fds[0]);
    ::close(fds[1]);
    return file != nullptr;
}

// The message for a type that needs to seek back, naming those that do not
// at the same width, rate and channel count.
std::string refusal(const OutputTarget &target, const SF_INFO &info) {
    const StoredSample sample = stored_sample(info.format);
    const auto channels = static_cast<uint32_t>(info.channels);
    const auto rate = static_cast<uint32_t>(info.samplerate);
    std::string types;
    for (const char *type : {"raw", "au", "flac", "wav", "aiff", "caf", "w64", "rf64"})
        if (streams(format_info(output_type(type).major_format, sample, channels, rate)))
            types += std::string(types.empty() ? "-t " : ", ") + type;
    return "cannot write " + type_name(info.format) + " to " + target.name +
           (target.what == target.name ? std::string() : ", which is " + target.what) +
           ": the type needs to seek back to complete its header; use one that streams (" +
           types + ")";
}

class StreamDestination final : public OutputDestination {
  public:
    explicit StreamDestination(const OutputTarget &target) : target_(target) {}

    ~StreamDestination() override {
        // A relay that ran has closed both ends already (and left -1 in
        // them); these are for an open() that stopped before it started.
        finish();
        close_fd(pipe_read_);
        if (out_fd_ != STDOUT_FILENO)
            close_fd(out_fd_);
    }
    StreamDestination(const StreamDestination &) = delete;
    StreamDestination &operator=(const StreamDestination &) = delete;

    SNDFILE *open(SF_INFO &info) override {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw failure("cannot write " + target_.name + ": " + std::strerror(errno));
        pipe_read_ = fds[0];
        pipe_write_ = fds[1];
        // Refuse the type before the stream is opened: a reader on a named
        // pipe would otherwise see an empty stream.
        SNDFILE *file =
            may_stream(info.format) ? sf_open_fd(pipe_write_, SFM_WRITE, &info, SF_FALSE) : nullptr;
        if (file == nullptr)
            throw failure(refusal(target_, info));
        try {
            out_fd_ = open_stream(target_);
        } catch (...) {
            sf_close(file);
            throw;
        }
        relay_ = std::thread([this] { relay(); });
        return file;
    }

    int write_error() const override { return error_.load(); }

    void complete() override {
        finish();
        if (const int error = error_.load())
            throw failure("error writing " + target_.name + ": " + std::strerror(error));
    }

  private:
    static void close_fd(int &fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Ends the relay once it has copied all that libsndfile wrote.
    void finish() {
        close_fd(pipe_write_);
        if (relay_.joinable())
            relay_.join();
    }

    void relay() {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(pipe_read_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            const size_t size = static_cast<size_t>(got);
            if (write_all(out_fd_, buffer, size) != size) {
                error_ = errno;
                break;
            }
        }
        // With the read end closed, libsndfile's next write fails (EPIPE;
        // SIGPIPE is ignored), which stops the conversion.
        close_fd(pipe_read_);
        if (::close(out_fd_) != 0 && error_ == 0)
            error_ = errno;
        out_fd_ = -1;
    }

    OutputTarget target_;
    int pipe_read_ = -1, pipe_write_ = -1, out_fd_ = -1;
    std::thread relay_;
    std::atomic<int> error_{0};
};

} // namespace

std::unique_ptr<OutputDestination> make_stream_destination(const OutputTarget &target, int format,
                                                           std::optional<uint64_t> frames) {
    if (holds_header(format))
        return make_held_header_stream(target, frames);
    return std::make_unique<StreamDestination>(target);
}

} // namespace convert
