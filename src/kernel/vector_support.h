// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Which instruction sets this build has kernels for. The vector bases are
// part of their architecture (NEON on 64-bit ARM, SSE2 on x86-64), so that
// choice is made at compile time; on x86-64 the table and arbitrary-ratio
// kernels also have AVX2 variants, chosen at run time (kernel/variant_rows.h).
// RODUVIVIR_FORCE_SCALAR keeps the portable scalar kernels only;
// RODUVIVIR_BASELINE_ONLY keeps the architecture's baseline, so that a build
// on an AVX2 machine runs the SSE2 kernels everywhere.
#pragma once

#if !defined(RODUVIVIR_FORCE_SCALAR) && defined(__aarch64__)
#define RODUVIVIR_HAS_NEON_KERNELS 1
#endif

#if !defined(RODUVIVIR_FORCE_SCALAR) && defined(__x86_64__)
#define RODUVIVIR_HAS_SSE2_KERNELS 1
#endif

#if defined(RODUVIVIR_HAS_SSE2_KERNELS) && !defined(RODUVIVIR_BASELINE_ONLY) && \
    (defined(__GNUC__) || defined(__clang__))
#define RODUVIVIR_HAS_AVX2_KERNELS 1
#endif

// Any vector kernels at all.
#if defined(RODUVIVIR_HAS_NEON_KERNELS) || defined(RODUVIVIR_HAS_SSE2_KERNELS)
#define RODUVIVIR_HAS_VECTOR_KERNELS 1
#endif
