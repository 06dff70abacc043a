// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// AVX2, present on some x86-64 CPUs: checked at run time. Only functions
// compiled for AVX2 (RODUVIVIR_AVX2, a target attribute; no file is built
// with -mavx2) use AVX2 code, so nothing AVX2 can run on a CPU without it.
#pragma once

#include "kernel/variant_rows.h"

#define RODUVIVIR_AVX2 __attribute__((target("avx2")))

namespace roduvivir {

inline bool avx2_present() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

inline constexpr InstructionSet kAvx2{"avx2", &avx2_present};

}  // namespace roduvivir
