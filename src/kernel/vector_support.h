// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Whether this build has vector kernels. The vector bases are part of their
// architecture (NEON on 64-bit ARM, SSE2 on x86-64) or of the build
// (WebAssembly SIMD128 with -msimd128), so that choice is made at compile
// time; on x86-64 the table and arbitrary-ratio kernels, at both
// sample widths, also have AVX2 variants, chosen at run time
// (kernel/cpu_level.h). RODUVIVIR_FORCE_SCALAR keeps the portable scalar
// kernels.
#pragma once

#if !defined(RODUVIVIR_FORCE_SCALAR) && \
    (defined(__aarch64__) || defined(__x86_64__) || defined(__wasm_simd128__))
#define RODUVIVIR_HAS_VECTOR_KERNELS 1
#endif

#if defined(RODUVIVIR_HAS_VECTOR_KERNELS) && defined(__x86_64__) && \
    (defined(__GNUC__) || defined(__clang__))
#define RODUVIVIR_HAS_AVX2_KERNELS 1
#endif
