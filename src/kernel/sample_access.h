// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Loads from and stores to the caller's input and output blocks, which may
// lie at any address: through a type of alignment 1, which the targets built
// for load and store as they do aligned samples, so the loops vectorise as
// before.
#pragma once

namespace roduvivir {

template <class T>
struct UnalignedSample {
    typedef T type __attribute__((aligned(1)));
};

template <class T>
inline T load_sample(const T *p) {
    return *reinterpret_cast<const typename UnalignedSample<T>::type *>(p);
}

template <class T>
inline void store_sample(T *p, T v) {
    *reinterpret_cast<typename UnalignedSample<T>::type *>(p) = v;
}

}  // namespace roduvivir
