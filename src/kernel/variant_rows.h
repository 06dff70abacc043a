// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A kernel's variants as named rows {instruction set, function}: the scalar
// reference first, then one row per instruction set of the build, lowest
// first. Each path keeps its own rows (fast/table_kernels.cpp,
// arb/arb_kernels.cpp); the exported kernels run best_variant() of them, the
// tests and roduvivir32-checkkernels walk them all.
#pragma once

#include <cstddef>
#include <span>

#include "kernel/kernel_fn.h"

namespace roduvivir {

// An instruction set: its name and whether the running CPU has it. The
// check reads the CPU model the compiler's runtime fills in at load time, so
// the library keeps no state of its own for it.
struct InstructionSet {
    const char *name;
    bool (*present)();
};

inline bool always_present() { return true; }

inline constexpr InstructionSet kScalar{"scalar", &always_present};

template <class Sample>
struct KernelVariant {
    InstructionSet isa;
    KernelFn<Sample> run;
};

template <class Sample>
using KernelVariants = std::span<const KernelVariant<Sample>>;

// The last row the running CPU has: the most capable variant.
template <class Sample, std::size_t N>
inline KernelFn<Sample> best_variant(const KernelVariant<Sample> (&rows)[N]) {
    for (std::size_t i = N - 1; i > 0; --i) {
        // A set every CPU of the build has is taken without a call.
        if (rows[i].isa.present == &always_present || rows[i].isa.present()) return rows[i].run;
    }
    return rows[0].run;
}

}  // namespace roduvivir
