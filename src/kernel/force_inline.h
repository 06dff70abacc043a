// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The vector kernels' helpers inline whatever the compiler's budget: a call
// per group or frame would cost more than the work it does. (Also for
// lambdas, where the attribute follows the parameters.)
#pragma once

#ifndef RODUVIVIR_INLINE
#define RODUVIVIR_INLINE __attribute__((always_inline))
#endif
