// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// NEON, part of every 64-bit ARM CPU.
#pragma once

#include "kernel/variant_rows.h"

namespace roduvivir {

inline constexpr InstructionSet kNeon{"neon", &always_present};

}  // namespace roduvivir
