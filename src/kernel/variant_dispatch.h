// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The one choice among a kernel's variants: the scalar reference and, in
// builds with vector kernels, one vector variant per CPU level
// (kernel/cpu_level.h). Each path lists its variants in a KernelVariants;
// the exported kernels run best_variant() of it.
#pragma once

#include "kernel/cpu_level.h"
#include "kernel/kernel_fn.h"
#include "kernel/vector_support.h"

namespace roduvivir {

template <class Sample>
struct KernelVariants {
    KernelFn<Sample> reference;
#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
    // Null for a level the build has no variant of.
    KernelFn<Sample> by_level[kCpuLevels];
#endif
};

// A kernel's KernelVariants from its reference, baseline vector and AVX2
// functions; each is named only in builds that have it.
#if defined(RODUVIVIR_HAS_AVX2_KERNELS)
#define RODUVIVIR_KERNEL_VARIANTS(reference, vector, avx2) {reference, {vector, avx2}}
#elif defined(RODUVIVIR_HAS_VECTOR_KERNELS)
#define RODUVIVIR_KERNEL_VARIANTS(reference, vector, avx2) {reference, {vector, nullptr}}
#else
#define RODUVIVIR_KERNEL_VARIANTS(reference, vector, avx2) {reference}
#endif

#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
// The vector variant for a CPU level; a level the build has no variant of
// gives the baseline one.
template <class Sample>
constexpr KernelFn<Sample> variant_for_level(const KernelVariants<Sample> &v, unsigned level) {
    return level < kCpuLevels && v.by_level[level] ? v.by_level[level] : v.by_level[0];
}
#endif

// The variant for the running CPU.
template <class Sample>
inline KernelFn<Sample> best_variant(const KernelVariants<Sample> &v) {
#ifdef RODUVIVIR_HAS_VECTOR_KERNELS
    return variant_for_level(v, cpu_level());
#else
    return v.reference;
#endif
}

}  // namespace roduvivir
