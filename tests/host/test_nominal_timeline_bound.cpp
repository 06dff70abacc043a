// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The nominal timeline's bound: one so wide that the first trim would fall
// beyond the input frames the plan can count (2^53) is refused, naming the
// widest bound that can be kept; that one is taken, and a conversion with it
// ends like any other.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/converter.h"
#include "host/failure.h"
#include "host/nominal_timeline.h"
#include "host/one_shot.h"

namespace {

struct Pair {
    uint32_t in_rate, out_rate;
};

// The pair's widest bound, from the refusal of a far too wide one.
double widest_bound(const host::Converter &converter) {
    try {
        host::NominalTimeline timeline(converter, 5e13);
    } catch (const host::Failure &refusal) {
        const std::string text = refusal.what();
        const auto at = text.find("give at most ");
        EXPECT_NE(text.find("a nominal-timeline bound of 5e+13 ms is more than the timeline can "
                            "represent at "),
                  std::string::npos)
            << text;
        if (at == std::string::npos)
            return 0.0;
        return std::strtod(text.c_str() + at + 13, nullptr);
    }
    ADD_FAILURE() << "a bound of 5e13 ms was taken";
    return 0.0;
}

TEST(NominalTimelineBound, BeyondWhatThePlanCanCountIsRefused) {
    for (const Pair p : {Pair{48000, 44056}, Pair{44100, 47952}, Pair{48000, 48010}}) {
        SCOPED_TRACE(testing::Message() << p.in_rate << " -> " << p.out_rate);
        const host::Converter converter(
            host::ConverterSetup::keeping_channels(p.in_rate, p.out_rate, 1, ZELVOR_PCM_S16));
        const double widest = widest_bound(converter);
        // The slowest drift is a few ppm at most: 2^53 input frames of it
        // are hundreds of millions of output frames.
        ASSERT_GT(widest, 1e6);
        EXPECT_NO_THROW(host::NominalTimeline(converter, widest));
        EXPECT_THROW(host::NominalTimeline(converter, widest * 1.001), host::Failure);

        // With the widest bound no trim falls within a second of input.
        host::NominalOneShot<int16_t, int16_t> one_shot(1, p.in_rate, p.out_rate, widest);
        const std::vector<int16_t> in(p.in_rate, 1000);
        const std::vector<int16_t> out = one_shot.run(in.data(), in.size());
        EXPECT_NEAR(static_cast<double>(out.size()), p.out_rate, 2.0);
    }
}

} // namespace
