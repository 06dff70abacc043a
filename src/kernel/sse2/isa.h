// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// SSE2, part of every x86-64 CPU.
#pragma once

#include "kernel/variant_rows.h"

namespace roduvivir {

inline constexpr InstructionSet kSse2{"sse2", &always_present};

}  // namespace roduvivir
