// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The variant tests' side of variant_check.h: a suite over a path's vector
// rows, named by instruction set, skipping the sets the CPU lacks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kernel/variant_rows.h"
#include "kernel/vector_support.h"
#include "variant_check.h"

namespace variants {

// Every vector variant of a path's rows (all but the reference, row 0), by
// row; those the running CPU lacks are skipped. Rows() gives the rows.
template <auto Rows>
class ByVariant : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        if (!Rows()[GetParam()].isa.present()) GTEST_SKIP() << "this CPU lacks the variant";
    }
};

// The parameters of a ByVariant suite, named by instruction set.
template <auto Rows>
auto vector_rows() {
    return ::testing::Range(1u, static_cast<unsigned>(Rows().size()));
}
template <auto Rows>
std::string row_name(const ::testing::TestParamInfo<unsigned> &info) {
    return Rows()[info.param].isa.name;
}

}  // namespace variants
