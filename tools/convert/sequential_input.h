// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// An audio stream read front to back (a pipe, a terminal, a socket) for
// libsndfile, through its virtual I/O. libsndfile's own handling of pipes
// rewinds without replaying what it has already read, so a FLAC stream
// fails, a CAF stream gives no samples and VOC is refused. Here the first
// bytes read are kept, so that libsndfile can go back to them while it reads
// the header; a seek that could not be served is refused, which libsndfile
// takes as the end of what it may look at.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <vector>

namespace convert {

class SequentialInput {
  public:
    // The stream is read from fd, which is closed at the end if owned.
    SequentialInput(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~SequentialInput();
    SequentialInput(const SequentialInput &) = delete;
    SequentialInput &operator=(const SequentialInput &) = delete;

    // sf_open_virtual for reading; nullptr when libsndfile cannot read it.
    // The length of the stream is given as unknown, so the header's own
    // counts stand.
    SNDFILE *open(SF_INFO &info);

    // The errno of the first read that failed, 0 if none: libsndfile takes
    // a failed read for the end of the stream.
    int read_error() const { return error_; }
    // Whether libsndfile asked for bytes that were read and not kept.
    bool lost() const { return lost_; }
    // Whether open() refused the stream because libsndfile reads its type
    // (IFF, SDS) only where it knows the length.
    bool needs_length() const { return needs_length_; }

  private:
    static sf_count_t length(void *self);
    static sf_count_t seek(sf_count_t offset, int whence, void *self);
    static sf_count_t read(void *data, sf_count_t count, void *self);
    static sf_count_t write(const void *data, sf_count_t count, void *self);
    static sf_count_t tell(void *self);

    // Reads up to size bytes from the stream (fewer only at its end or on
    // an error), keeping them while the kept bytes are the stream's start.
    size_t take(char *data, size_t size);
    size_t read_at_position(char *data, size_t size);

    int fd_;
    bool owned_;
    std::vector<char> kept_;  // the stream's first bytes
    sf_count_t position_ = 0; // where libsndfile reads next
    sf_count_t taken_ = 0;    // bytes read from the stream so far
    int error_ = 0;
    bool lost_ = false;
    bool needs_length_ = false;
};

} // namespace convert
