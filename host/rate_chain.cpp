// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "rate_chain.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "converter.h"

namespace host {

// Plans a conversion in two stages by trying a list of intermediate rates and keeping the best.
// The candidates of both end rates are merged, plan_rate_chain drops those that either stage
// cannot convert and ranks the rest, and chain_if_needed does this only when one instance cannot
// convert the pair directly. The second stage takes 32-bit samples, while the first stage's format
// follows the kind of the input. describe puts a finished plan into words.
std::vector<uint32_t> intermediate_candidates(uint32_t rate) {
    std::vector<uint32_t> rates{8000,  11025, 12000, 16000,  22050,  24000, 32000,
                                44100, 48000, 88200, 96000, 176400, 192000};
    for (uint32_t k = 2; k <= 50; ++k) {
        // The product is formed in 64 bits so that it can be tested before it wraps; a multiple
        // that does not fit in 32 bits is left out.
        if (uint64_t{rate} * k <= UINT32_MAX)
            rates.push_back(rate * k);
        // Only fractions that come out in whole Hz are kept: 44100 / 4 gives 11025, but 44100 / 8
        // is skipped.
        if (rate % k == 0)
            rates.push_back(rate / k);
    }
    std::sort(rates.begin(), rates.end());
    // unique removes only neighbouring duplicates, so the sort has to come first. 11025, for one,
    // is both in the fixed list and a fraction of 44100.
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

namespace {

// The candidates of both ends.
std::vector<uint32_t> candidate_rates(uint32_t in_rate, uint32_t out_rate) {
    std::vector<uint32_t> rates = intermediate_candidates(in_rate);
    const std::vector<uint32_t> more = intermediate_candidates(out_rate);
    rates.insert(rates.end(), more.begin(), more.end());
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

// Opens a one-channel converter just long enough to read which path it takes.
PathKind path_of(uint32_t in_rate, uint32_t out_rate, uint32_t pcm_format) {
    return Converter(ConverterSetup::keeping_channels(in_rate, out_rate, 1, pcm_format))
        .path()
        .kind;
}

} // namespace

uint32_t first_stage_format(SampleKind input) {
    return choose_pcm_format(input, 32);
}

std::optional<RateChain> plan_rate_chain(uint32_t in_rate, uint32_t out_rate, SampleKind input) {
    const uint32_t first = first_stage_format(input), second = ZELVOR_PCM_S32;
    std::optional<RateChain> best;
    std::tuple<int, uint32_t> best_score{};
    for (uint32_t mid : candidate_rates(in_rate, out_rate)) {
        // Between the two ends, where each stage does part of the change.
        if (mid == in_rate || mid == out_rate || (mid > in_rate) == (mid > out_rate))
            continue;
        if (!converts(in_rate, mid, first) || !converts(mid, out_rate, second))
            continue;
        const int tables = (CheckTableRelation(in_rate, mid) != 0) +
                           (CheckTableRelation(mid, out_rate) != 0);
        // Then the highest: the stage whose filter cuts nearest the band
        // that is kept runs at the intermediate rate, and the higher that
        // is, the further its transition lies from the kept band.
        const std::tuple<int, uint32_t> score{tables, mid};
        // Tuples compare the table count first and the rate second, so 44100 with two table stages
        // beats 96000 with one. best_score means nothing until best is set, hence the test of best
        // first.
        if (!best || score > best_score) {
            best = RateChain{mid, first, second};
            best_score = score;
        }
    }
    return best;
}

std::optional<RateChain> chain_if_needed(uint32_t in_rate, uint32_t out_rate, SampleKind input) {
    // An empty result therefore has two meanings, no chain needed or none found; a caller that
    // must tell them apart has to check the pair itself, as check_two_stage_setup does through
    // check_setup.
    if (converts(in_rate, out_rate, choose_pcm_format(input, 32)))
        return std::nullopt;
    return plan_rate_chain(in_rate, out_rate, input);
}

SampleKind input_kind(uint32_t pcm_format) {
    // Relies on the numeric order of the format constants. floating is never returned, and any
    // other value above the 16-bit formats counts as int32.
    return pcm_format <= ZELVOR_PCM_S16_TO_S32 ? SampleKind::int16
           : pcm_format == ZELVOR_PCM_S24_IN_32 ? SampleKind::int24
                                                : SampleKind::int32;
}

std::string describe(const RateChain &chain, uint32_t in_rate, uint32_t out_rate) {
    return std::to_string(in_rate) + " Hz to " + std::to_string(chain.mid_rate) + " Hz (" +
           describe(path_of(in_rate, chain.mid_rate, chain.first_format)) + ", format " +
           std::to_string(chain.first_format) + ") to " + std::to_string(out_rate) + " Hz (" +
           describe(path_of(chain.mid_rate, out_rate, chain.second_format)) + ", format " +
           std::to_string(chain.second_format) + "), the intermediate at 32 bits";
}

} // namespace host
