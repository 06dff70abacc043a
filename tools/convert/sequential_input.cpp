// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "sequential_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace convert {

namespace {

// Bytes kept from the stream's start: far more than any header, and enough
// for libsndfile to look past the data of a short stream and come back.
constexpr sf_count_t keep_limit = 1 << 20;

SequentialInput &input(void *self) {
    return *static_cast<SequentialInput *>(self);
}

} // namespace

SequentialInput::~SequentialInput() {
    if (owned_)
        ::close(fd_);
}

// libsndfile's readers of IFF (8SVX) and SDS look for the end of the header
// up to the stream's length, and with the length unknown some of them never
// stop: an 8SVX file of an odd number of bytes, every SDS file.
static bool length_needed(const char *head, size_t size) {
    const bool iff = size >= 12 && std::memcmp(head, "FORM", 4) == 0 &&
                     (std::memcmp(head + 8, "8SVX", 4) == 0 || std::memcmp(head + 8, "16SV", 4) == 0);
    const bool sds = size >= 4 && head[0] == '\xF0' && head[1] == '\x7E' && head[3] == '\x01';
    return iff || sds;
}

SNDFILE *SequentialInput::open(SF_INFO &info) {
    char head[12];
    const size_t got = read_at_position(head, sizeof head);
    position_ = 0; // the bytes are kept
    needs_length_ = length_needed(head, got);
    if (needs_length_)
        return nullptr;
    SF_VIRTUAL_IO io{&length, &seek, &read, &write, &tell};
    return sf_open_virtual(&io, SFM_READ, &info, this);
}

sf_count_t SequentialInput::length(void *) {
    return SF_COUNT_MAX; // unknown
}

sf_count_t SequentialInput::seek(sf_count_t offset, int whence, void *self) {
    SequentialInput &in = input(self);
    const sf_count_t target = whence == SEEK_SET   ? offset
                              : whence == SEEK_CUR ? in.position_ + offset
                                                   : -1; // the end is not known
    const auto kept = static_cast<sf_count_t>(in.kept_.size());
    // Back into the kept bytes, to where the stream stands, or forward no
    // further than the bytes passed over can still be kept.
    const bool kept_or_here = target >= 0 && (target < kept || target == in.taken_);
    const bool ahead_within_keep = target > in.taken_ && target <= keep_limit;
    if (!kept_or_here && !ahead_within_keep)
        return -1;
    in.position_ = target;
    return target;
}

sf_count_t SequentialInput::read(void *data, sf_count_t count, void *self) {
    return static_cast<sf_count_t>(
        input(self).read_at_position(static_cast<char *>(data), static_cast<size_t>(count)));
}

sf_count_t SequentialInput::write(const void *, sf_count_t, void *) {
    return 0;
}

sf_count_t SequentialInput::tell(void *self) {
    return input(self).position_;
}

size_t SequentialInput::read_at_position(char *data, size_t size) {
    size_t done = 0;
    while (done < size) {
        if (position_ < static_cast<sf_count_t>(kept_.size())) {
            const size_t n =
                std::min(size - done, kept_.size() - static_cast<size_t>(position_));
            std::memcpy(data + done, kept_.data() + position_, n);
            done += n;
            position_ += static_cast<sf_count_t>(n);
            continue;
        }
        if (position_ < taken_) {
            lost_ = true; // read already and no longer kept
            break;
        }
        if (position_ > taken_) {
            // A seek forward: pass over the bytes up to it (they are kept).
            char skipped[4096];
            const auto wanted = static_cast<size_t>(
                std::min<sf_count_t>(sizeof skipped, position_ - taken_));
            if (take(skipped, wanted) < wanted)
                break;
            continue;
        }
        const size_t got = take(data + done, size - done);
        done += got;
        position_ += static_cast<sf_count_t>(got);
        if (got == 0)
            break;
    }
    return done;
}

size_t SequentialInput::take(char *data, size_t size) {
    size_t got = 0;
    while (got < size && error_ == 0) {
        const ssize_t step = ::read(fd_, data + got, size - got);
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0)
            error_ = errno;
        if (step <= 0)
            break;
        got += static_cast<size_t>(step);
    }
    if (static_cast<sf_count_t>(kept_.size()) == taken_ && taken_ < keep_limit) {
        const auto keep = std::min<sf_count_t>(static_cast<sf_count_t>(got), keep_limit - taken_);
        kept_.insert(kept_.end(), data, data + keep);
    }
    taken_ += static_cast<sf_count_t>(got);
    return got;
}

} // namespace convert
