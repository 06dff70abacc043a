// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Plain-text tables for the terminal and CSV/JSON files for the plots and
// docs/benchmarks.md.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compare/converters.h"
#include "compare/quality.h"
#include "compare/speed.h"

namespace roduvivir_compare {

struct SpeedRow {
    RatePair pair;
    uint32_t channels;
    Width width;
    std::vector<Speed> speeds;  // one per converter kind
};

struct QualityRow {
    RatePair pair;
    Width width;
    std::vector<Quality> qualities;  // one per converter kind
};

struct RunSettings {
    double audio_seconds;
    int repetitions;
};

// File-name form of a converter's label: "speex q3" -> "speex_q3".
std::string slug(const char *name);

void print_speed_table(const SpeedRow &row, std::span<const ConverterKind> kinds,
                       const RunSettings &settings);
void print_quality_table(const QualityRow &row, std::span<const ConverterKind> kinds);
// Ours against each peer, one line per pair and channel count, for the rows
// of one sample width.
void print_ratio_summary(const std::vector<SpeedRow> &rows, std::span<const ConverterKind> kinds,
                         Width width);

// speed.csv, quality.csv, response.csv and results.json in `dir`. False when
// a file cannot be written.
bool write_files(const std::string &dir, const std::vector<SpeedRow> &speed,
                 const std::vector<QualityRow> &quality, std::span<const ConverterKind> kinds,
                 const RunSettings &settings);

}  // namespace roduvivir_compare
