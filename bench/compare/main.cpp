// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Compares this library with speexdsp, libsamplerate and libsoxr in one
// process: the same signals and blocks for every converter, throughput as the
// best of interleaved repetitions, and quality measured identically for all.
//
//   roduvivir32-compare [--seconds S] [--reps R] [--pairs IN:OUT,...]
//                       [--no-speed] [--no-quality] [--no-32bit] [--out DIR] [--smoke]
//
// Throughput runs at both sample widths (16-bit: our pcm_format 0; 32-bit:
// pcm_format 3), mono and stereo; so does quality (mono), where 32 bits show
// each filter's own accuracy and response below the 16-bit noise floor.
// --no-32bit leaves the 32-bit runs out. --smoke runs two pairs briefly with
// coarse measurements, to show that the program works; its figures are not
// meant to be quoted. The exit status is non-zero when any converter fails a
// measurement. Besides the tables it writes, in --out, the CSV and JSON files
// and the converted sweeps of the spectrogram pairs (32-bit floats of full
// scale, native byte order) for bench/make_docs.py.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "compare/converters.h"
#include "compare/quality.h"
#include "compare/report.h"
#include "compare/speed.h"
#include "rate_pairs.h"

using namespace roduvivir_compare;

namespace {

struct Options {
    RunSettings run{10.0, 5};
    QualityOptions quality;
    std::vector<RatePair> pairs;
    bool speed = true;
    bool measure_quality = true;
    bool wide = true;
    std::string out = ".";
};

bool parse_pairs(const char *text, std::vector<RatePair> *pairs) {
    pairs->clear();
    std::string s(text);
    size_t at = 0;
    while (at < s.size()) {
        size_t end = s.find(',', at);
        if (end == std::string::npos) end = s.size();
        unsigned in = 0, out = 0;
        if (std::sscanf(s.substr(at, end - at).c_str(), "%u:%u", &in, &out) != 2 || !in || !out) {
            return false;
        }
        pairs->push_back({in, out});
        at = end + 1;
    }
    return !pairs->empty();
}

bool parse(int argc, char **argv, Options *o) {
    o->pairs.assign(std::begin(roduvivir_bench::kRatePairs), std::end(roduvivir_bench::kRatePairs));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--seconds" && has_value) {
            o->run.audio_seconds = std::atof(argv[++i]);
        } else if (a == "--reps" && has_value) {
            o->run.repetitions = std::atoi(argv[++i]);
        } else if (a == "--pairs" && has_value) {
            if (!parse_pairs(argv[++i], &o->pairs)) return false;
        } else if (a == "--out" && has_value) {
            o->out = argv[++i];
        } else if (a == "--no-speed") {
            o->speed = false;
        } else if (a == "--no-quality") {
            o->measure_quality = false;
        } else if (a == "--no-32bit") {
            o->wide = false;
        } else if (a == "--smoke") {
            o->run = {0.2, 1};
            o->quality.sweep_seconds = 0.5;
            o->quality.sine_seconds = 0.1;
            o->quality.response_points = 24;
            o->quality.tone_frames = 1024;
            o->quality.refine_steps = 4;
            o->pairs = {{44100, 48000}, {48000, 44056}};
        } else {
            return false;
        }
    }
    return o->run.audio_seconds > 0 && o->run.repetitions > 0;
}

// The converted sweeps of the two pairs the spectrograms show.
void write_sweep(const std::string &dir, const RatePair &pair, const char *name,
                 const std::vector<float> &samples) {
    const std::string path = dir + "/sweep_" + std::to_string(pair.in_rate) + "_" +
                             std::to_string(pair.out_rate) + "_" + slug(name) + ".f32";
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

bool is_spectrogram_pair(const RatePair &p) {
    return (p.in_rate == 96000 && p.out_rate == 44100) ||
           (p.in_rate == 44100 && p.out_rate == 48000);
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: %s [--seconds S] [--reps R] [--pairs IN:OUT,...] [--no-speed] "
                     "[--no-quality] [--no-32bit] [--out DIR] [--smoke]\n",
                     argv[0]);
        return 2;
    }
    mkdir(o.out.c_str(), 0755);
    const auto kinds = converter_kinds();
    std::printf("Converters (%s; %s):\n", samplerate_version(), soxr_version_string());
    for (const ConverterKind &k : kinds) {
        std::printf("  %-13s %s\n  %-13s %s\n", k.name, k.setting, "", k.setting32);
    }
    std::fflush(stdout);

    std::vector<Width> widths{Width::S16};
    if (o.wide) widths.push_back(Width::S32);

    bool all_ok = true;
    std::vector<SpeedRow> speed_rows;
    if (o.speed) {
        std::printf("\n== Throughput ==\n");
        for (Width width : widths) {
            for (const RatePair &pair : o.pairs) {
                for (uint32_t channels : {1u, 2u}) {
                    SpeedRow row{pair, channels, width,
                                 measure_speed(kinds, pair, channels, width, o.run.audio_seconds,
                                               o.run.repetitions)};
                    for (const Speed &s : row.speeds) all_ok = all_ok && s.ok && s.out_frames > 0;
                    print_speed_table(row, kinds, o.run);
                    std::fflush(stdout);
                    speed_rows.push_back(std::move(row));
                }
            }
        }
        for (Width width : widths) print_ratio_summary(speed_rows, kinds, width);
    }

    std::vector<QualityRow> quality_rows;
    if (o.measure_quality) {
        std::printf("\n== Quality ==\n");
        for (Width width : widths) {
            QualityOptions options = o.quality;
            options.width = width;
            for (const RatePair &pair : o.pairs) {
                QualityRow row{pair, width, {}};
                for (const ConverterKind &k : kinds) {
                    Quality q = measure_quality(k, pair, options);
                    all_ok = all_ok && q.ok;
                    if (q.ok && width == Width::S16 && is_spectrogram_pair(pair)) {
                        write_sweep(o.out, pair, k.name, q.sweep_output);
                    }
                    q.sweep_output.clear();
                    q.sweep_output.shrink_to_fit();
                    row.qualities.push_back(std::move(q));
                }
                print_quality_table(row, kinds);
                std::fflush(stdout);
                quality_rows.push_back(std::move(row));
            }
        }
    }

    if (!write_files(o.out, speed_rows, quality_rows, kinds, o.run)) {
        std::fprintf(stderr, "cannot write the result files in %s\n", o.out.c_str());
        return 1;
    }
    std::printf("\nResults written to %s (speed.csv, quality.csv, response.csv, results.json)\n",
                o.out.c_str());
    if (!all_ok) std::printf("Some measurements failed: see the tables above.\n");
    return all_ok ? 0 : 1;
}
