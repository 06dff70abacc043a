// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "roduvivir32.h"

#include <cstdint>

// About 0.977 x 16384 in Q14: scales a prototype branch sum of ~32768 / 0.977 back to unity.
extern "C" RODUVIVIR32_API const int32_t AdjustGain = 16008;
