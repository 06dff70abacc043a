// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "compare/heap_meter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define RODUVIVIR_COMPARE_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RODUVIVIR_COMPARE_OWN_ALLOCATOR 1
#endif
#endif

#if !defined(RODUVIVIR_COMPARE_OWN_ALLOCATOR) && defined(__GLIBC__)

namespace {
// Constant-initialised, so it is ready for allocations made before dynamic initialisers run.
// Relaxed order is enough, because the count guards no other data.
std::atomic<int64_t> live_bytes{0};

// Counts the usable size, not the requested one, so that forget() can later subtract the same
// figure from the pointer alone. Null passes through uncounted.
void *noted(void *p) {
    if (p) live_bytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)),
                                std::memory_order_relaxed);
    return p;
}
void forget(void *p) {
    if (p) live_bytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)),
                                std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void *__libc_malloc(size_t);
void __libc_free(void *);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void *__libc_valloc(size_t);
void *__libc_pvalloc(size_t);

void *malloc(size_t n) noexcept { return noted(__libc_malloc(n)); }
void free(void *p) noexcept {
    // Must come before the release, as the size is read from the still live block.
    forget(p);
    __libc_free(p);
}
void *calloc(size_t n, size_t size) noexcept { return noted(__libc_calloc(n, size)); }
void *realloc(void *p, size_t n) noexcept {
    // Read now because the call below may free p.
    const int64_t before = p ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
    void *q = __libc_realloc(p, n);
    if (q) {
        // Adds only the change: growing from 24 to 40 usable bytes adds 16.
        live_bytes.fetch_add(static_cast<int64_t>(malloc_usable_size(q)) - before,
                             std::memory_order_relaxed);
    } else if (p && n == 0) {
        // With a non-zero n, null means failure and the old block stays live, so the count is left
        // alone.
        live_bytes.fetch_sub(before, std::memory_order_relaxed);  // freed
    }
    return q;
}
void *reallocarray(void *p, size_t n, size_t size) noexcept {
    if (size != 0 && n > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    // realloc() above does the counting; wrapping this in noted() would count the block twice.
    return realloc(p, n * size);
}
void *memalign(size_t alignment, size_t n) noexcept {
    return noted(__libc_memalign(alignment, n));
}
void *aligned_alloc(size_t alignment, size_t n) noexcept {
    return noted(__libc_memalign(alignment, n));
}
int posix_memalign(void **out, size_t alignment, size_t n) noexcept {
    // For example, 24 is a multiple of 8 but 24 & 23 is 16, so it is rejected.
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void *p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = noted(p);
    return 0;
}
void *valloc(size_t n) noexcept { return noted(__libc_valloc(n)); }
void *pvalloc(size_t n) noexcept { return noted(__libc_pvalloc(n)); }
}

namespace roduvivir_compare {
int64_t heap_live_bytes() { return live_bytes.load(std::memory_order_relaxed); }
}  // namespace roduvivir_compare

#else

namespace roduvivir_compare {
int64_t heap_live_bytes() {
    const struct mallinfo2 m = mallinfo2();
    // Blocks that glibc maps directly appear in hblkhd and not in uordblks, hence the sum.
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
}
}  // namespace roduvivir_compare

#endif
