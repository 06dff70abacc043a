// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Loads from and stores to the caller's input and output blocks, which may
// lie at any address. memcpy of one sample compiles to the same single load
// or store as plain access on the targets built for, and vectorises alike.
#pragma once

#include <cstring>

namespace roduvivir {

template <class T>
inline T load_sample(const T *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
inline void store_sample(T *p, T v) {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace roduvivir
