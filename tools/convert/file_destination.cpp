// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A temporary file written through libsndfile's virtual I/O: libsndfile does
// not report every failed write (a FLAC file's last frames are written when
// it closes, and a failure there goes unreported), so the writes go through
// here, where the first error is kept.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "error.h"
#include "output_destination.h"
#include "temp_file.h"
#include "write_all.h"

namespace convert {

namespace {

class FileDestination final : public OutputDestination {
  public:
    explicit FileDestination(const OutputTarget &target)
        : name_(target.name), temp_(target.path, target.name, target.existing) {}

    SNDFILE *open(SF_INFO &info) override {
        SF_VIRTUAL_IO io{&length, &seek, &read, &write, &tell};
        SNDFILE *file = sf_open_virtual(&io, SFM_WRITE, &info, this);
        if (file == nullptr)
            throw failure("cannot write " + name_ + ": " + sf_strerror(nullptr));
        return file;
    }

    int write_error() const override { return error_; }

    void complete() override {
        if (error_ != 0)
            throw failure("error writing " + name_ + ": " + std::strerror(error_));
        temp_.commit();
    }

  private:
    static int fd(void *self) { return static_cast<FileDestination *>(self)->temp_.fd(); }

    static sf_count_t length(void *self) {
        struct stat st {};
        return ::fstat(fd(self), &st) == 0 ? st.st_size : -1;
    }
    static sf_count_t seek(sf_count_t offset, int whence, void *self) {
        return ::lseek(fd(self), offset, whence);
    }
    static sf_count_t read(void *data, sf_count_t count, void *self) {
        const ssize_t got = ::read(fd(self), data, static_cast<size_t>(count));
        return got < 0 ? 0 : got;
    }
    static sf_count_t write(const void *data, sf_count_t count, void *self) {
        auto *destination = static_cast<FileDestination *>(self);
        const size_t size = static_cast<size_t>(count);
        const size_t done = write_all(fd(self), data, size);
        if (done != size && destination->error_ == 0)
            destination->error_ = errno;
        return static_cast<sf_count_t>(done);
    }
    static sf_count_t tell(void *self) { return ::lseek(fd(self), 0, SEEK_CUR); }

    std::string name_;
    TempFile temp_;
    int error_ = 0;
};

} // namespace

std::unique_ptr<OutputDestination> make_file_destination(const OutputTarget &target) {
    return std::make_unique<FileDestination>(target);
}

} // namespace convert
