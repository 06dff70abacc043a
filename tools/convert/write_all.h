// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Writing a whole buffer to a descriptor.
#pragma once

#include <cstddef>

namespace convert {

// Writes size bytes, retrying after short writes and interruptions. Returns
// the bytes written: size, or fewer with errno set by the write that failed.
size_t write_all(int fd, const void *data, size_t size);

} // namespace convert
