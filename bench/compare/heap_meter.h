// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Bytes an instance keeps on the heap. The program replaces the allocator's
// entry points with thin forwards to glibc's own allocator that keep a count
// of the usable bytes live (the supported way to replace malloc in glibc, so
// that the peers' allocations pass through it too). Under AddressSanitizer,
// which brings its own allocator, the count falls back to mallinfo2().
#pragma once

#include <cstdint>

namespace roduvivir_compare {

int64_t heap_live_bytes();

}  // namespace roduvivir_compare
