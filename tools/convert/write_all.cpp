// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "write_all.h"

#include <unistd.h>

#include <cerrno>

namespace convert {

size_t write_all(int fd, const void *data, size_t size) {
    const char *bytes = static_cast<const char *>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t step = ::write(fd, bytes + done, size - done);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0) {
            if (step == 0)
                errno = EIO; // a write that makes no progress would loop forever
            break;
        }
        // After 3 of 10 bytes, the next call starts at offset 3 and asks for 7.
        done += static_cast<size_t>(step);
    }
    return done;
}

} // namespace convert
