// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The signature every block kernel shares: the instance, the output, the
// output room in frames, the window in frames (in: frames to walk; out:
// frames advanced), and the input and output channel counts. Returns the
// frames written.
#pragma once

#include <cstdint>

#include "roduvivir32.h"

namespace roduvivir {

template <class Sample>
using KernelFn = uint32_t (*)(Zelvor_Instance *, Sample *, uint32_t, uint32_t *, uint32_t,
                              uint32_t);

}  // namespace roduvivir
