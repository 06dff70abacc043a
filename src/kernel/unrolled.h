// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Loops with a count known at compile time, unrolled whatever the compiler's
// own judgement: body(i) for i = 0 ... N - 1, each i a compile-time constant
// (std::integral_constant), so that vector kernels keep their lanes and sums
// in registers.
#pragma once

#include <type_traits>
#include <utility>

namespace roduvivir {

template <class Body, unsigned... I>
[[gnu::always_inline]] inline void unrolled_over(Body &body, std::integer_sequence<unsigned, I...>) {
    (body(std::integral_constant<unsigned, I>{}), ...);
}

template <unsigned N, class Body>
[[gnu::always_inline]] inline void unrolled(Body &&body) {
    unrolled_over(body, std::make_integer_sequence<unsigned, N>{});
}

}  // namespace roduvivir
