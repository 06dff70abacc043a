// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "compare/report.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace roduvivir_compare {
namespace {

// "%.*f", or "-" for NaN and infinities.
std::string num(double v, int decimals) {
    // Tested before formatting, since printf would write "nan" or "inf" into the column. Callers
    // can therefore pass NaN for a missing value without checking.
    if (!std::isfinite(v)) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// JSON number or null.
std::string json_num(double v) {
    // JSON has no literal for NaN or infinity. The CSV files use this function too, so a missing
    // cell there also reads "null".
    if (!std::isfinite(v)) return "null";
    char buf[64];
    // Nine significant digits: 997.123456789 becomes 997.123457.
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Rates of 44100 and 48000 give "44100 -> 48000 Hz".
std::string pair_label(const RatePair &p) {
    return std::to_string(p.in_rate) + " -> " + std::to_string(p.out_rate) + " Hz";
}

// At 48000 Hz out, an edge at 21600 Hz gives 21600 / 24000 = 0.9. A NaN edge stays NaN and so
// prints as "-" or null.
double fraction_of_output_nyquist(double hz, const RatePair &p) { return hz / (p.out_rate / 2.0); }

// Every width other than S16 is reported as 32.
int bits(Width w) { return w == Width::S16 ? 16 : 32; }

}  // namespace

// Only spaces are replaced; every other character is kept as it is.
std::string slug(const char *name) {
    std::string s(name);
    for (char &c : s) {
        if (c == ' ') c = '_';
    }
    return s;
}

// Entry k of row.speeds belongs to kinds[k], and entry 0 is the converter the others are compared
// with, so the row needs at least one entry and no fewer than there are kinds.
void print_speed_table(const SpeedRow &row, std::span<const ConverterKind> kinds,
                       const RunSettings &settings) {
    std::printf("\n%s, %s %s: %.1f s of audio in blocks of %zu input frames, best of %d\n",
                pair_label(row.pair).c_str(), width_label(row.width),
                row.channels == 2 ? "stereo" : "mono", settings.audio_seconds, kBlockFrames,
                settings.repetitions);
    std::printf("  %-13s %12s %10s %12s %10s\n", "converter", "Mframes/s", "ns/frame",
                "x realtime", "ours/this");
    const Speed &ours = row.speeds[0];
    for (size_t k = 0; k < kinds.size(); ++k) {
        const Speed &s = row.speeds[k];
        // A failed converter keeps its line in the table, but none of its rates are worked out.
        if (!s.ok) {
            std::printf("  %-13s %12s\n", kinds[k].name, "failed");
            continue;
        }
        // Seconds of audio per second of work: 10 s converted in 0.02 s is 500 times realtime.
        const double realtime = settings.audio_seconds / s.seconds;
        // Above 1 means that entry 0 is faster: 200 Mframes/s against 50 gives 4.00. Entry 0
        // itself shows "-", as does every row when entry 0 failed and there is nothing to compare
        // with.
        const std::string ratio =
            k == 0 || !ours.ok ? "-" : num(ours.frames_per_second() / s.frames_per_second(), 2);
        // The strings returned by num() are temporaries that live until the end of this statement,
        // so their c_str() pointers must not be stored for later use.
        std::printf("  %-13s %12s %10s %12s %10s\n", kinds[k].name,
                    num(s.frames_per_second() * 1e-6, 2).c_str(), num(s.ns_per_frame(), 1).c_str(),
                    num(realtime, 0).c_str(), ratio.c_str());
    }
}

// Like the speed table, this pairs row.qualities[k] with kinds[k]. A converter that failed gets
// its error text in place of the figures.
void print_quality_table(const QualityRow &row, std::span<const ConverterKind> kinds) {
    std::printf("\n%s, %s mono (edges as a fraction of the output Nyquist frequency)\n",
                pair_label(row.pair).c_str(), width_label(row.width));
    std::printf("  %-13s %7s %7s %8s %7s %7s %7s %7s %8s %8s %8s %8s\n", "converter", "SNR",
                "THD+N", "rate", "spur", "spur.9", "-0.1dB", "-3dB", "stopband", "delay", "latency",
                "state");
    std::printf("  %-13s %7s %7s %8s %7s %7s %7s %7s %8s %8s %8s %8s\n", "", "dB", "dB", "ppm",
                "dB", "dB", "edge", "edge", "dB", "ms", "ms", "bytes");
    for (size_t k = 0; k < kinds.size(); ++k) {
        const Quality &q = row.qualities[k];
        if (!q.ok) {
            std::printf("  %-13s %s\n", kinds[k].name, q.error.c_str());
            continue;
        }
        // Length of one output frame in milliseconds, so 48 frames at 48000 Hz come to 1 ms.
        const double ms = 1000.0 / row.pair.out_rate;
        // Latency adds the frames still held at the end of input to the delay: 48 + 24 frames at
        // 48000 Hz are 1.5 ms. The arguments must keep the order of the two heading lines above.
        std::printf("  %-13s %7s %7s %8s %7s %7s %7s %7s %8s %8s %8s %8zu\n", kinds[k].name,
                    num(q.snr_db, 1).c_str(), num(q.thdn_db, 1).c_str(),
                    num(q.rate_error_ppm, 2).c_str(), num(q.worst_spur_db, 1).c_str(),
                    num(q.inband_spur_db, 1).c_str(),
                    num(fraction_of_output_nyquist(q.passband_01_hz, row.pair), 3).c_str(),
                    num(fraction_of_output_nyquist(q.passband_3_hz, row.pair), 3).c_str(),
                    num(q.stopband_db, 1).c_str(), num(q.delay * ms, 3).c_str(),
                    num((q.delay + q.held) * ms, 3).c_str(), q.state_bytes);
    }
}

void print_ratio_summary(const std::vector<SpeedRow> &rows, std::span<const ConverterKind> kinds,
                         Width width) {
    std::printf("\nThroughput of ours divided by each peer's, %s samples (above 1: ours is "
                "faster)\n",
                width_label(width));
    std::printf("  %-24s", "pair");
    // Starts at 1, because entry 0 is the numerator of every ratio and has no column of its own.
    // The inner loop below must start at the same index to stay under these headings.
    for (size_t k = 1; k < kinds.size(); ++k) std::printf(" %11s", kinds[k].name);
    std::printf("\n");
    for (const SpeedRow &row : rows) {
        // Rows of the other width are skipped, so a caller with both widths in one vector calls
        // this once for each.
        if (row.width != width) continue;
        const std::string label =
            pair_label(row.pair) + (row.channels == 2 ? " stereo" : " mono");
        std::printf("  %-24s", label.c_str());
        for (size_t k = 1; k < kinds.size(); ++k) {
            const bool ok = row.speeds[0].ok && row.speeds[k].ok;
            // A failure on either side gives NaN, which num() turns into "-", so the columns stay
            // aligned.
            const double r =
                ok ? row.speeds[0].frames_per_second() / row.speeds[k].frames_per_second() : NAN;
            std::printf(" %11s", num(r, 2).c_str());
        }
        std::printf("\n");
    }
}

bool write_files(const std::string &dir, const std::vector<SpeedRow> &speed,
                 const std::vector<QualityRow> &quality, std::span<const ConverterKind> kinds,
                 const RunSettings &settings) {
    // All four files are opened before anything is written. Opening empties a file that already
    // exists, and the directory has to exist beforehand. If one cannot be opened, the others are
    // left empty.
    std::ofstream sp(dir + "/speed.csv"), qu(dir + "/quality.csv"), re(dir + "/response.csv"),
        js(dir + "/results.json");
    if (!sp || !qu || !re || !js) return false;

    sp << "in_rate,out_rate,channels,bits,converter,ok,seconds,out_frames,frames_per_s,ns_per_frame,"
          "x_realtime,ours_over_this\n";
    // The JSON rows are collected in memory while the CSV rows are written, so one loop serves
    // both formats and results.json can be put together in order at the end.
    std::ostringstream jspeed;
    for (const SpeedRow &row : speed) {
        const Speed &ours = row.speeds[0];
        for (size_t k = 0; k < kinds.size(); ++k) {
            const Speed &s = row.speeds[k];
            // NaN marks a ratio without meaning and ends up as null in both formats. Entry 0 gets
            // 1 here, where the printed table shows "-".
            const double ratio =
                ours.ok && s.ok ? ours.frames_per_second() / s.frames_per_second() : NAN;
            const double rt = s.ok ? settings.audio_seconds / s.seconds : NAN;
            // Fields follow the header line above, and a new column must be added to both. The
            // bool prints as 0 or 1 here, while the JSON row spells out true or false.
            sp << row.pair.in_rate << ',' << row.pair.out_rate << ',' << row.channels << ','
               << bits(row.width) << ',' << kinds[k].name << ',' << s.ok << ',' << json_num(s.seconds) << ','
               << s.out_frames << ',' << json_num(s.ok ? s.frames_per_second() : NAN) << ','
               << json_num(s.ok ? s.ns_per_frame() : NAN) << ',' << json_num(rt) << ','
               << json_num(ratio) << '\n';
            // The separator goes before each object except the first: tellp() is above 0 only once
            // something has been written. This leaves no trailing comma, which JSON forbids.
            jspeed << (jspeed.tellp() > 0 ? ",\n" : "") << "    {\"in_rate\": " << row.pair.in_rate
                   << ", \"out_rate\": " << row.pair.out_rate << ", \"channels\": " << row.channels
                   << ", \"bits\": " << bits(row.width) << ", \"converter\": \"" << kinds[k].name << "\", \"ok\": "
                   << (s.ok ? "true" : "false") << ", \"seconds\": " << json_num(s.seconds)
                   << ", \"out_frames\": " << s.out_frames
                   << ", \"ns_per_frame\": " << json_num(s.ok ? s.ns_per_frame() : NAN)
                   << ", \"x_realtime\": " << json_num(rt)
                   << ", \"ours_over_this\": " << json_num(ratio) << "}";
        }
    }

    qu << "in_rate,out_rate,bits,converter,ok,snr_db,thdn_db,rate_error_ppm,worst_spur_db,"
          "inband_spur_db,"
          "passband_01_hz,passband_3_hz,passband_01_of_out_nyquist,passband_3_of_out_nyquist,"
          "stopband_from_hz,stopband_db,delay_frames,held_frames,delay_ms,latency_ms,"
          "state_bytes\n";
    re << "in_rate,out_rate,bits,converter,hz,db\n";
    std::ostringstream jqual;
    for (const QualityRow &row : quality) {
        for (size_t k = 0; k < kinds.size(); ++k) {
            const Quality &q = row.qualities[k];
            const double ms = 1000.0 / row.pair.out_rate;
            // The order here must match both names[] and the CSV header, since values are paired
            // with their labels by position alone.
            const double values[] = {q.snr_db,
                                     q.thdn_db,
                                     q.rate_error_ppm,
                                     q.worst_spur_db,
                                     q.inband_spur_db,
                                     q.passband_01_hz,
                                     q.passband_3_hz,
                                     fraction_of_output_nyquist(q.passband_01_hz, row.pair),
                                     fraction_of_output_nyquist(q.passband_3_hz, row.pair),
                                     q.stopband_from_hz,
                                     q.stopband_db,
                                     q.delay,
                                     q.held,
                                     q.delay * ms,
                                     (q.delay + q.held) * ms};
            static const char *const names[] = {
                "snr_db",         "thdn_db",          "rate_error_ppm",
                "worst_spur_db",  "inband_spur_db",   "passband_01_hz",   "passband_3_hz",
                "passband_01_of_out_nyquist", "passband_3_of_out_nyquist",
                "stopband_from_hz", "stopband_db",    "delay_frames",
                "held_frames",    "delay_ms",         "latency_ms"};
            qu << row.pair.in_rate << ',' << row.pair.out_rate << ',' << bits(row.width) << ','
               << kinds[k].name << ',' << q.ok;
            jqual << (jqual.tellp() > 0 ? ",\n" : "") << "    {\"in_rate\": " << row.pair.in_rate
                  << ", \"out_rate\": " << row.pair.out_rate << ", \"bits\": " << bits(row.width)
                  << ", \"converter\": \""
                  << kinds[k].name << "\", \"ok\": " << (q.ok ? "true" : "false");
            for (size_t i = 0; i < std::size(values); ++i) {
                // A failed measurement is written as null throughout, so that the zeros a Quality
                // starts with cannot be taken for results.
                const double v = q.ok ? values[i] : NAN;
                qu << ',' << json_num(v);
                jqual << ", \"" << names[i] << "\": " << json_num(v);
            }
            // Written apart from the array because it is an integer byte count, not a double, and
            // it appears even when the measurement failed.
            qu << ',' << q.state_bytes << '\n';
            jqual << ", \"state_bytes\": " << q.state_bytes << "}";
            // The response points go only to response.csv, one line per point; an empty response
            // adds no lines.
            for (const ResponsePoint &p : q.response) {
                re << row.pair.in_rate << ',' << row.pair.out_rate << ',' << bits(row.width) << ','
                   << kinds[k].name << ',' << json_num(p.hz) << ',' << json_num(p.db) << '\n';
            }
        }
    }

    js << "{\n  \"block_frames\": " << kBlockFrames
       << ",\n  \"audio_seconds\": " << json_num(settings.audio_seconds)
       << ",\n  \"repetitions\": " << settings.repetitions << ",\n  \"converters\": [\n";
    for (size_t k = 0; k < kinds.size(); ++k) {
        // Here the index decides the comma: with three kinds, k = 0 and 1 are followed by one and
        // k = 2 is not.
        js << "    {\"name\": \"" << kinds[k].name << "\", \"setting\": \"" << kinds[k].setting
           << "\", \"setting32\": \"" << kinds[k].setting32 << "\"}" << (k + 1 < kinds.size() ? ",\n" : "\n");
    }
    js << "  ],\n  \"speed\": [\n" << jspeed.str() << "\n  ],\n  \"quality\": [\n"
       << jqual.str() << "\n  ]\n}\n";
    // Stream error flags stay set once raised, so this one check also catches a write that failed
    // much earlier.
    return static_cast<bool>(sp) && static_cast<bool>(qu) && static_cast<bool>(re) &&
           static_cast<bool>(js);
}

}  // namespace roduvivir_compare
