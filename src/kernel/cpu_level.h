// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Instruction-set level of the running CPU, for the kernels that have a
// variant beyond their architecture's baseline. Read on every call from the
// CPU model the compiler's runtime fills in at load time, so the library
// keeps no state of its own for it.
#pragma once

#include "kernel/vector_support.h"

namespace roduvivir {

// 0: the baseline vector kernels (SSE2 on x86-64, NEON on aarch64).
// 1: x86-64 with AVX2.
inline constexpr unsigned kCpuLevels = 2;

inline unsigned cpu_level() {
#if defined(RODUVIVIR_HAS_AVX2_KERNELS)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? 1u : 0u;
#else
    return 0u;
#endif
}

}  // namespace roduvivir
