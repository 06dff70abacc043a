// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The variant maps of this build's instruction sets: BaselineVariants (NEON,
// SSE2 or SIMD128) where the build has vector kernels, Avx2Variants where it has
// AVX2 ones. Each names the filters both paths' kernels run there.
#pragma once

#include "kernel/vector_support.h"

#if defined(RODUVIVIR_HAS_VECTOR_KERNELS)
#if defined(__aarch64__)
#include "kernel/arm/neon_variants.h"
#elif defined(__wasm_simd128__)
#include "kernel/simd128/variants.h"
#else
#include "kernel/x86/sse2_variants.h"
#endif
#endif
#if defined(RODUVIVIR_HAS_AVX2_KERNELS)
#include "kernel/x86/avx2_variants.h"
#endif
