// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The history's size in frames, which the kernels' block loops and the
// working buffer's layout (interface/instance_layout.h) both build on.
#pragma once

#include <cstdint>

namespace roduvivir {

// Frames the drivers stage into; the fast path reserves two more.
inline constexpr uint32_t kHistoryFrames = 1024;
inline constexpr uint32_t kFastHistoryFrames = 1026;

}  // namespace roduvivir
