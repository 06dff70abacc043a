// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Named inner filters of the arbitrary-ratio kernels (internal): the
// accumulator of one channel for read frame x, fraction f and cut-off scale.
#pragma once

#include <cstdint>

namespace roduvivir {

int32_t arbFilterMono(const int16_t *h, const int16_t *dh, const int16_t *x, uint32_t f,
                      uint32_t scale);
int32_t arbFilterStereo(const int16_t *h, const int16_t *dh, const int16_t *x, uint32_t f,
                        uint32_t scale);
int64_t arbFilterMono_32bit(const int16_t *h, const int16_t *dh, const int32_t *x, uint32_t f,
                            uint32_t scale);
int64_t arbFilterStereo_32bit(const int16_t *h, const int16_t *dh, const int32_t *x, uint32_t f,
                              uint32_t scale);

}  // namespace roduvivir
