// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// WebAssembly SIMD128, part of every module built with -msimd128: an engine
// without it refuses the whole module, so there is nothing to check at run
// time (the npm package picks the scalar module for such engines).
#pragma once

#include "kernel/variant_rows.h"

namespace roduvivir {

inline constexpr InstructionSet kSimd128{"simd128", &always_present};

}  // namespace roduvivir
