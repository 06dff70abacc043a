// Whether this build has vector kernels. Both vector bases are part of their
// architecture (NEON on 64-bit ARM, SSE2 on x86-64), so the choice is made at
// compile time; RODUVIVIR_FORCE_SCALAR keeps the portable scalar kernels.
#pragma once

#if !defined(RODUVIVIR_FORCE_SCALAR) && (defined(__aarch64__) || defined(__x86_64__))
#define RODUVIVIR_HAS_VECTOR_KERNELS 1
#endif
