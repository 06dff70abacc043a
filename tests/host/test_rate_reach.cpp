// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The rates offered for a fixed rate on the other side must be exactly the
// ones the library converts: checked against converts() rate by rate, over
// every rate where the downsampling limits lie and at a stride (plus every
// span's edges) elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/converter.h"
#include "host/rate_chain.h"
#include "host/rate_reach.h"

namespace {

using host::RateSpan;

bool offered(const std::vector<RateSpan> &spans, uint32_t rate) {
    for (const RateSpan &span : spans)
        if (rate >= span.low && rate <= span.high)
            return true;
    return false;
}

// Compares the spans with pred over [low, high] at the stride, and at the
// edges of every span, where an error would show first.
template <typename Pred>
void expect_spans_match(const std::vector<RateSpan> &spans, uint64_t low, uint64_t high,
                        uint64_t stride, Pred pred, const std::string &what) {
    std::vector<uint64_t> rates;
    for (uint64_t rate = low; rate <= high; rate += stride)
        rates.push_back(rate);
    for (const RateSpan &span : spans)
        for (const int64_t edge :
             {int64_t{span.low} - 1, int64_t{span.low}, int64_t{span.high}, int64_t{span.high} + 1})
            if (edge > 0 && edge <= UINT32_MAX)
                rates.push_back(static_cast<uint64_t>(edge));
    for (const uint64_t rate : rates) {
        const auto r = static_cast<uint32_t>(rate);
        ASSERT_EQ(offered(spans, r), pred(r)) << what << ", rate " << r;
    }
}

TEST(RateReach, SpansAreSortedApartAndHoldTheRateItself) {
    for (const uint32_t rate : {1u, 8000u, 44100u, 48000u, 384000u}) {
        for (const auto &spans :
             {host::output_rates_from(rate, 0), host::input_rates_to(rate, 0)}) {
            ASSERT_FALSE(spans.empty());
            for (size_t i = 0; i < spans.size(); ++i) {
                EXPECT_LE(spans[i].low, spans[i].high);
                if (i > 0) {
                    EXPECT_GT(spans[i].low, spans[i - 1].high + 1) << "touching or out of order";
                }
            }
            EXPECT_TRUE(offered(spans, rate));
        }
    }
    EXPECT_TRUE(host::output_rates_from(0, 0).empty());
    EXPECT_TRUE(host::input_rates_to(0, 0).empty());
}

// Small rates, every partner rate checked: the downsampling limits (about
// 14.57:1 off the tables, 30:1 on them) and the 50-times limit both ways.
TEST(RateReach, EveryPartnerOfSmallRates) {
    // The formats' filters are the same: the second format only at one rate.
    for (const uint32_t rate : {1000u, 2205u}) {
        for (const uint32_t format : {0u, 3u}) {
            if (rate != 1000 && format != 0)
                continue;
            const std::string what = std::to_string(rate) + " Hz, format " + std::to_string(format);
            expect_spans_match(
                host::output_rates_from(rate, format), 1, 50ull * rate + 2, 1,
                [&](uint32_t out) { return host::converts(rate, out, format); },
                "output from " + what);
            expect_spans_match(
                host::input_rates_to(rate, format), 1, 50ull * rate + 2, 1,
                [&](uint32_t in) { return host::converts(in, rate, format); },
                "input to " + what);
        }
    }
}

// Common rates: every slower partner of the output side and a stride over
// the rest.
TEST(RateReach, CommonRates) {
    for (const uint32_t rate : {44100u, 48000u, 96000u}) {
        const std::string what = std::to_string(rate) + " Hz";
        const auto outputs = host::output_rates_from(rate, 0);
        expect_spans_match(
            outputs, 1, rate, 1, [&](uint32_t out) { return host::converts(rate, out, 0); },
            "output from " + what);
        expect_spans_match(
            outputs, rate, 50ull * rate + 2, 997,
            [&](uint32_t out) { return host::converts(rate, out, 0); }, "output from " + what);
        expect_spans_match(
            host::input_rates_to(rate, 0), 1, 50ull * rate + 2, 331,
            [&](uint32_t in) { return host::converts(in, rate, 0); }, "input to " + what);
    }
}

// Worked by hand: 48000 Hz to 1650 Hz is 320:11, served by the 1280-phase
// table at 29.1:1; 48000 to 1700 (480:17) is outside the tables and beyond
// the arbitrary-ratio filter's 14.57:1; 3301 Hz (14.54:1), outside the tables
// too, is within it.
TEST(RateReach, TablePairsBeyondTheArbitraryLimit) {
    const auto outputs = host::output_rates_from(48000, 0);
    EXPECT_TRUE(offered(outputs, 1650));
    EXPECT_FALSE(offered(outputs, 1600)); // 30:1 but not table-served
    EXPECT_FALSE(offered(outputs, 1700));
    EXPECT_TRUE(offered(outputs, 3301));
    EXPECT_FALSE(offered(outputs, 959));    // more than 50 times apart
    EXPECT_TRUE(offered(outputs, 2400000)); // exactly 50 times
    EXPECT_FALSE(offered(outputs, 2400001));
}

// Through two stages: every rate offered converts, in one instance or in
// the two the plan picks, and every rate one instance converts is offered.
// Only the intermediate rates the known side suggests are tried, so a rate
// that just a chain through a multiple of the other side reaches may be
// left out; none is offered that does not convert.
TEST(RateReach, TwoStagesOfferOnlyWhatConvertsAndAllOneInstanceDoes) {
    const auto accepted = [](uint32_t in, uint32_t out, uint32_t format) {
        return host::converts(in, out, format) ||
               host::chain_if_needed(in, out, host::input_kind(format)).has_value();
    };
    const auto check = [](const std::vector<RateSpan> &spans, uint32_t low, uint32_t high,
                          uint32_t stride, auto converts_one, auto converts_two,
                          const std::string &what) {
        for (uint64_t r = low; r <= high; r += stride) {
            const auto rate = static_cast<uint32_t>(r);
            const bool given = offered(spans, rate);
            if (converts_one(rate)) {
                ASSERT_TRUE(given) << what << ", rate " << rate << " converts in one instance";
            }
            if (given) {
                ASSERT_TRUE(converts_two(rate)) << what << ", rate " << rate << " is offered";
            }
        }
    };
    for (const uint32_t format : {0u, 2u}) {
        const std::string what = "format " + std::to_string(format);
        const auto outputs = host::output_rates_through_two_stages(44100, format);
        check(
            outputs, 1, 44100, 7, [&](uint32_t out) { return host::converts(44100, out, format); },
            [&](uint32_t out) { return accepted(44100, out, format); },
            "output from 44100 Hz, " + what);
        check(
            outputs, 44100, 2500u * 44100 + 2, 99991,
            [&](uint32_t out) { return host::converts(44100, out, format); },
            [&](uint32_t out) { return accepted(44100, out, format); },
            "output from 44100 Hz, " + what);
        const auto inputs = host::input_rates_through_two_stages(1000, format);
        check(
            inputs, 1, 2500u * 1000 + 2, 2003,
            [&](uint32_t in) { return host::converts(in, 1000, format); },
            [&](uint32_t in) { return accepted(in, 1000, format); }, "input to 1000 Hz, " + what);
        // Two table stages of 30:1 or two of 50:1 up reach no further.
        EXPECT_FALSE(offered(outputs, 48)); // 918.75:1
        EXPECT_FALSE(offered(outputs, 2500u * 44100 + 1));
        EXPECT_FALSE(offered(inputs, 900001));
    }
    EXPECT_TRUE(host::output_rates_through_two_stages(0, 0).empty());
    EXPECT_TRUE(host::input_rates_through_two_stages(0, 0).empty());
}

} // namespace
