// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "rate_reach.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "converter.h"
#include "rate_chain.h"
#include "roduvivir32.h"

namespace host {

namespace {

// Whether a pair converts depends, apart from the 50-times limit, on the
// filter's span. Pairs outside the filter tables run the arbitrary-ratio
// filter, whose span grows with the downsampling ratio, so among them the
// rates that convert form one run that a search finds. Table-served pairs
// are few for any one rate; each is asked about on its own.

// The larger terms of reduced ratios that a prototype table serves.
std::vector<uint32_t> table_terms() {
    std::vector<uint32_t> terms;
    for (const uint32_t phases : {24u, 441u, 1280u})
        for (uint32_t d = 2; d <= phases; ++d)
            if (phases % d == 0)
                terms.push_back(d);
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    return terms;
}

// Table-served partners of rate that are rate x big / small for a reduced
// fraction big / small above 1: faster partners when up, slower otherwise.
std::vector<uint32_t> table_partners(uint32_t rate, bool up) {
    std::vector<uint32_t> partners;
    for (const uint32_t big : table_terms())
        for (uint32_t small = 1; small < big; ++small) {
            if (std::gcd(big, small) != 1)
                continue;
            const uint32_t divisor = up ? small : big;
            if (rate % divisor != 0)
                continue;
            const uint64_t partner = uint64_t{rate} / divisor * (up ? big : small);
            if (partner <= UINT32_MAX && CheckTableRelation(rate, static_cast<uint32_t>(partner)))
                partners.push_back(static_cast<uint32_t>(partner));
        }
    std::sort(partners.begin(), partners.end());
    return partners;
}

// Spans sorted, those that overlap or touch made one.
std::vector<RateSpan> merged(std::vector<RateSpan> spans) {
    std::sort(spans.begin(), spans.end(),
              [](const RateSpan &a, const RateSpan &b) { return a.low < b.low; });
    std::vector<RateSpan> out;
    for (const RateSpan &span : spans) {
        if (!out.empty() && uint64_t{out.back().high} + 1 >= span.low)
            out.back().high = std::max(out.back().high, span.high);
        else
            out.push_back(span);
    }
    return out;
}

bool within(const std::vector<RateSpan> &spans, uint32_t rate) {
    return std::any_of(spans.begin(), spans.end(),
                       [&](const RateSpan &s) { return s.low <= rate && rate <= s.high; });
}

// The part of spans beyond rate: above it when up, below it otherwise.
void add_beyond(const std::vector<RateSpan> &spans, uint32_t rate, bool up,
                std::vector<RateSpan> &to) {
    for (RateSpan span : spans) {
        if (up)
            span.low = std::max(span.low, rate + 1);
        else
            span.high = std::min(span.high, rate - 1);
        if (span.low <= span.high)
            to.push_back(span);
    }
}

// The first value in [low, high] at which pred, false and then true, holds;
// high itself counts as true.
template <typename Pred> uint32_t first_true(uint32_t low, uint32_t high, Pred pred) {
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2;
        if (pred(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// plain holds every rate outside the tables that converts, and converts_with
// tells for one rate; the result adds the table-served partners that convert
// and leaves out those that do not.
template <typename Converts>
std::vector<RateSpan> assemble(RateSpan plain, const std::vector<uint32_t> &table_rates,
                               Converts converts_with) {
    std::vector<RateSpan> spans;
    uint32_t from = plain.low;
    for (const uint32_t rate : table_rates) {
        const bool inside = rate >= plain.low && rate <= plain.high;
        const bool ok = converts_with(rate);
        if (inside && !ok) {
            if (rate > from)
                spans.push_back({from, rate - 1});
            from = rate + 1;
        } else if (!inside && ok) {
            spans.push_back({rate, rate});
        }
    }
    if (from <= plain.high && plain.low <= plain.high)
        spans.push_back({from, plain.high});
    return merged(std::move(spans));
}

uint32_t times_50(uint32_t rate) {
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{rate} * 50, UINT32_MAX));
}

uint32_t over_50(uint32_t rate) {
    return static_cast<uint32_t>((uint64_t{rate} + 49) / 50);
}

} // namespace

std::vector<RateSpan> output_rates_from(uint32_t in_rate, uint32_t pcm_format) {
    if (in_rate == 0)
        return {};
    // Upsampling always converts; downsampling up to the first slower rate
    // outside the tables that the filter's span still allows.
    const auto plain_from = [&](uint32_t rate) {
        while (rate < in_rate && CheckTableRelation(in_rate, rate))
            ++rate;
        return rate;
    };
    const uint32_t slowest = plain_from(first_true(over_50(in_rate), in_rate, [&](uint32_t rate) {
        return converts(in_rate, plain_from(rate), pcm_format);
    }));
    return assemble({slowest, times_50(in_rate)}, table_partners(in_rate, false),
                    [&](uint32_t rate) { return converts(in_rate, rate, pcm_format); });
}

std::vector<RateSpan> input_rates_to(uint32_t out_rate, uint32_t pcm_format) {
    if (out_rate == 0)
        return {};
    const auto plain_below = [&](uint32_t rate) {
        while (rate > out_rate && CheckTableRelation(rate, out_rate))
            --rate;
        return rate;
    };
    // The first faster rate that no longer converts, less one.
    const uint32_t top = times_50(out_rate);
    const uint32_t refused = first_true(out_rate, top, [&](uint32_t rate) {
        return !converts(plain_below(rate), out_rate, pcm_format);
    });
    const uint32_t fastest = refused == top && converts(plain_below(top), out_rate, pcm_format)
                                 ? top
                                 : plain_below(refused - 1);
    return assemble({over_50(out_rate), fastest}, table_partners(out_rate, true),
                    [&](uint32_t rate) { return converts(rate, out_rate, pcm_format); });
}

} // namespace host

namespace host {

// A chain's intermediate rate lies strictly between its ends, and is one of
// the candidates of either end; only those of the known end are tried here,
// so every rate given is one that the two-stage plan accepts.
std::vector<RateSpan> output_rates_through_two_stages(uint32_t in_rate, uint32_t pcm_format) {
    if (in_rate == 0)
        return {};
    const uint32_t first = first_stage_format(input_kind(pcm_format));
    const std::vector<RateSpan> reached = output_rates_from(in_rate, first);
    std::vector<RateSpan> spans = output_rates_from(in_rate, pcm_format);
    for (const uint32_t mid : intermediate_candidates(in_rate)) {
        if (mid == in_rate || !within(reached, mid))
            continue;
        // Up from a faster mid is everything within 50 times, as above.
        if (mid > in_rate)
            add_beyond({{mid, times_50(mid)}}, mid, true, spans);
        else
            add_beyond(output_rates_from(mid, ZELVOR_PCM_S32), mid, false, spans);
    }
    return merged(std::move(spans));
}

std::vector<RateSpan> input_rates_through_two_stages(uint32_t out_rate, uint32_t pcm_format) {
    if (out_rate == 0)
        return {};
    const uint32_t first = first_stage_format(input_kind(pcm_format));
    std::vector<RateSpan> spans = input_rates_to(out_rate, pcm_format);
    for (const uint32_t mid : intermediate_candidates(out_rate)) {
        if (mid == out_rate || !converts(mid, out_rate, ZELVOR_PCM_S32))
            continue;
        // Up into a slower mid is from anything within 50 times.
        if (mid < out_rate)
            add_beyond({{over_50(mid), mid}}, mid, false, spans);
        else
            add_beyond(input_rates_to(mid, first), mid, true, spans);
    }
    return merged(std::move(spans));
}

} // namespace host
