// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What a real-time caller sees: the time of one Zelvor_Process call on 10 ms
// blocks over a long run (median, 99.9th percentile, worst), of the first
// call after Zelvor_Open and after Zelvor_Reset, and of one
// Zelvor_SetSamplingRate for every change of path, each as a fraction of the
// block's duration. Writes realtime.csv into --out and prints a table.
//
//   roduvivir32-realtime [--blocks N] [--out DIR] [--smoke]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "roduvivir32.h"

namespace {

using Clock = std::chrono::steady_clock;

// Defaults for a full run. Only blocks and out have an option of their own; cold_runs and runs
// change through --smoke alone. Both must stay at least 1, since percentile takes no empty vector
// and the minima in measure start at infinity.
struct Options {
    uint32_t blocks = 60000;  // 10 minutes of audio per case
    uint32_t cold_runs = 25;  // fresh instances for first calls and rate changes
    uint32_t runs = 3;        // long runs per case; the quietest counts
    std::string out = ".";
};

struct Case {
    // Written to the CSV without quotes, so it must hold no comma; the same goes for the name in
    // Change.
    const char *what;
    uint32_t in_rate, out_rate;
};

// 441 -> 480 frames, 480 -> 441 frames, and the drift pair.
constexpr Case kCases[] = {
    {"table up", 44100, 48000}, {"table down", 48000, 44100}, {"arbitrary drift", 48000, 48010}};

// Path changes: an instance opened at `from`, retuned to input rate `to`.
struct Change {
    const char *what;
    uint32_t out_rate, from, to;
};
constexpr Change kChanges[] = {
    {"table -> table", 48000, 44100, 32000},
    {"table -> arbitrary", 48000, 44100, 44110},
    {"arbitrary -> arbitrary", 48000, 48010, 47990},
    {"arbitrary -> table", 48000, 48010, 44100},
    {"table -> equal rates", 48000, 44100, 48000},
    {"equal rates -> arbitrary", 48000, 48000, 48010},
};

double ns_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// One library instance with the memory it was opened on. The vector must keep its address while
// handle is in use, and a copied Instance would carry the same handle value beside a different
// buffer.
struct Instance {
    std::vector<uint64_t> buffer;
    void *handle = nullptr;
    uint32_t frame_bytes = 0;

    // Returns false when either library call gives a nonzero result; the callers then end the
    // program with status 1.
    bool open(uint32_t in_rate, uint32_t out_rate, uint32_t channels, uint32_t format) {
        const Zelvor_Param param{in_rate, channels, out_rate, channels, format};
        uint32_t size = 0, scratch = 0;
        if (Zelvor_GetBufferSize(&size, &scratch, &param) != 0) return false;
        // The division rounds down and the extra word makes up for it: 100 bytes give 13 words, or
        // 104 bytes. The 64-bit elements align the memory to 8 bytes, and filling it with zeros
        // touches it before the first timed call does.
        buffer.assign(size / 8 + 1, 0);
        // Bytes of one frame over all channels: 2 for 16-bit mono, 8 for 32-bit stereo.
        // process_block uses it to turn frames into bytes.
        frame_bytes = channels * (format == 0 ? 2u : 4u);
        return Zelvor_Open(&handle, buffer.data(), &param) == 0;
    }
};

// A sweep at -3 dBFS in the sample width, generated once per case.
std::vector<unsigned char> make_input(uint32_t frames, uint32_t rate, uint32_t channels,
                                      uint32_t format) {
    const uint32_t bytes = format == 0 ? 2 : 4;
    std::vector<unsigned char> in(static_cast<size_t>(frames) * channels * bytes);
    double phase = 0;
    for (uint32_t n = 0; n < frames; ++n) {
        // Exponential sweep: 20 Hz at the first frame, about 632 Hz halfway, just under 20 kHz at
        // the end. Adding up the phase frame by frame keeps the sine continuous while its
        // frequency changes.
        const double f = 20.0 * std::pow(1000.0, static_cast<double>(n) / frames);
        phase += 2 * M_PI * f / rate;
        // The 0.7 also keeps the rounded samples well inside their type: the 16-bit peak is about
        // 22937 of 32767. Each channel of a frame gets this same value.
        const double v = 0.7 * std::sin(phase);
        for (uint32_t c = 0; c < channels; ++c) {
            unsigned char *p = in.data() + (static_cast<size_t>(n) * channels + c) * bytes;
            if (format == 0) {
                const int16_t s = static_cast<int16_t>(std::lround(v * 32767));
                std::memcpy(p, &s, 2);
            } else {
                const int32_t s = static_cast<int32_t>(std::lround(v * 2147483647.0));
                std::memcpy(p, &s, 4);
            }
        }
    }
    return in;
}

// One Process call on the next block; returns its time in ns.
double process_block(Instance &inst, const unsigned char *block, uint32_t frames,
                     std::vector<unsigned char> &out) {
    // Both sizes go in by pointer. The input size is read again after the call and must have come
    // down to 0, while the output size starts as the full room in out.
    uint32_t in_bytes = frames * inst.frame_bytes;
    uint32_t out_bytes = static_cast<uint32_t>(out.size());
    // Only the library call lies between the two clock readings; preparing the sizes and checking
    // the result stay outside.
    const auto t0 = Clock::now();
    const int32_t r = Zelvor_Process(inst.handle, nullptr, block, &in_bytes, out.data(), &out_bytes);
    const double t = ns_since(t0);
    // Input left over would mean that the time covers less than a block, so the figures would not
    // be comparable. The program ends rather than record it.
    if (r < 0 || in_bytes != 0) {
        std::fprintf(stderr, "Zelvor_Process did not take the whole block\n");
        std::exit(1);
    }
    return t;
}

// Nearest-rank percentile on a sorted copy, so the caller's order is kept. 25 values at 0.5 give
// ceil(12.5) - 1 = index 12, the middle one; 200 values at 0.999 give index 199, the worst itself.
// v must not be empty and q must be above 0.
double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(std::ceil(q * v.size())) - 1);
    return v[i];
}

// Result of one case, or of the fixed loop. All times stay in nanoseconds here; main turns them
// into percentages of a block.
struct Row {
    std::string what, layout;
    uint32_t in_rate, out_rate, channels, format, block_frames;
    double median, p999, worst, first_after_open, first_after_reset;  // ns
};

Row measure(const Case &c, uint32_t channels, uint32_t format, const Options &o) {
    // Exact only for rates that are multiples of 100: 44100 gives 441 frames and 48000 gives 480.
    const uint32_t block = c.in_rate / 100;  // 10 ms of input
    // 1000 blocks are 10 s of sweep, at most 3.84 MB for 48 kHz stereo in 32 bits. The long runs
    // go round it by b % span, so a longer run needs no more input.
    const uint32_t span = 1000;              // blocks of distinct input, repeated
    const std::vector<unsigned char> in = make_input(block * span, c.in_rate, channels, format);
    // Room for four output frames per input frame at 8 bytes each, the 32-bit stereo size. 441
    // input frames get 14112 bytes, where 480 output frames need 3840. A case with a steeper ratio
    // or more channels would need more.
    std::vector<unsigned char> out(static_cast<size_t>(block) * 4 * 8);
    const uint32_t block_bytes = block * channels * (format == 0 ? 2 : 4);

    // First calls on fresh instances (cold: a new buffer each time).
    std::vector<double> after_open, after_reset;
    for (uint32_t run = 0; run < o.cold_runs; ++run) {
        Instance inst;
        if (!inst.open(c.in_rate, c.out_rate, channels, format)) std::exit(1);
        after_open.push_back(process_block(inst, in.data(), block, out));
        // Nineteen untimed blocks give the instance some history, so that the call after the reset
        // follows real use. The reset itself is not timed, only the call after it, which gets the
        // same first block as the call after opening.
        for (uint32_t b = 1; b < 20; ++b) process_block(inst, in.data() + b * block_bytes, block, out);
        Zelvor_Reset(inst.handle);
        after_reset.push_back(process_block(inst, in.data(), block, out));
    }

    // Long runs on one instance each; a shared machine interrupts some calls,
    // so each figure is the lowest over the runs.
    Row row{c.what, channels == 2 ? "stereo" : "mono", c.in_rate, c.out_rate, channels, format,
            block, INFINITY, INFINITY, INFINITY, percentile(after_open, 0.5),
            percentile(after_reset, 0.5)};
    // The three minima are taken separately, so the median of a row may come from one run and its
    // worst from another.
    for (uint32_t run = 0; run < o.runs; ++run) {
        Instance inst;
        if (!inst.open(c.in_rate, c.out_rate, channels, format)) std::exit(1);
        std::vector<double> times;
        // Reserving up front keeps the vector from reallocating and copying between timed calls.
        times.reserve(o.blocks);
        for (uint32_t b = 0; b < o.blocks; ++b) {
            times.push_back(process_block(inst, in.data() + (b % span) * block_bytes, block, out));
        }
        row.median = std::min(row.median, percentile(times, 0.5));
        row.p999 = std::min(row.p999, percentile(times, 0.999));
        row.worst = std::min(row.worst, *std::max_element(times.begin(), times.end()));
    }
    return row;
}

// The same timing of a fixed loop that touches no memory, about as long as a
// call: whatever its 99.9th percentile and worst show beyond its median is
// the machine's, not the library's.
Row measure_noise(const Options &o) {
    Row row{"fixed loop", "-", 0, 0, 0, 0, 0, INFINITY, INFINITY, INFINITY, 0, 0};
    for (uint32_t run = 0; run < o.runs; ++run) {
        std::vector<double> times;
        times.reserve(o.blocks);
        // The volatile read and write in each pass keep the compiler from dropping the loop as
        // having no effect. Each step of the loop needs the result of the one before, and unsigned
        // overflow simply wraps.
        volatile uint32_t sink = 0;
        for (uint32_t b = 0; b < o.blocks; ++b) {
            const auto t0 = Clock::now();
            uint32_t v = sink;
            for (uint32_t j = 0; j < 6000; ++j) v = v * 1664525u + 1013904223u;
            sink = v;
            times.push_back(ns_since(t0));
        }
        row.median = std::min(row.median, percentile(times, 0.5));
        row.p999 = std::min(row.p999, percentile(times, 0.999));
        row.worst = std::min(row.worst, *std::max_element(times.begin(), times.end()));
    }
    return row;
}

// Holds no 99.9th percentile: with 25 runs, ceil(24.975) = 25 would pick the worst value again.
struct ChangeRow {
    std::string what;
    uint32_t channels, format;
    double median, worst;  // ns
};

ChangeRow measure_change(const Change &ch, uint32_t channels, uint32_t format, const Options &o) {
    std::vector<double> times;
    for (uint32_t run = 0; run < o.cold_runs; ++run) {
        // A retune leaves the instance on another path, so each timing needs a new one opened at
        // the starting rates. It has processed no audio when the rate changes.
        Instance inst;
        if (!inst.open(ch.from, ch.out_rate, channels, format)) std::exit(1);
        const auto t0 = Clock::now();
        const int32_t r = Zelvor_SetSamplingRate(inst.handle, ch.to);
        times.push_back(ns_since(t0));
        if (r != 0) {
            std::fprintf(stderr, "Zelvor_SetSamplingRate(%u) refused\n", ch.to);
            std::exit(1);
        }
    }
    return ChangeRow{ch.what, channels, format, percentile(times, 0.5),
                     *std::max_element(times.begin(), times.end())};
}

}  // namespace

// Runs the process cases, the fixed loop and the rate changes in turn, printing each row and
// writing it to the CSV as soon as it is measured.
int main(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Without a value after it, --blocks falls through to the usage message and status 2, as
        // --out does.
        if (a == "--blocks" && i + 1 < argc) {
            o.blocks = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--out" && i + 1 < argc) {
            o.out = argv[++i];
        } else if (a == "--smoke") {
            // Options apply in the order given: --blocks 500 --smoke runs 200 blocks, while
            // --smoke --blocks 500 runs 500 with the other short settings.
            o.blocks = 200;
            o.cold_runs = 3;
            o.runs = 1;
        } else {
            std::fprintf(stderr, "usage: %s [--blocks N] [--out DIR] [--smoke]\n", argv[0]);
            return 2;
        }
    }
    // Also catches text that strtoul cannot read as a number, which comes back as 0. With no
    // blocks the percentiles would have nothing to work on.
    if (o.blocks == 0) o.blocks = 1;

    const double block_ns = 1e7;  // 10 ms
    // The directory must exist already, as the stream does not create it. If opening fails, the
    // measurements still run and print, and the exit status reports it.
    std::ofstream csv(o.out + "/realtime.csv");
    // Three kinds of row share these 14 columns, so a new column must be added to all three
    // writers below. Fields that do not apply are left empty or set to 0.
    csv << "kind,what,in_rate,out_rate,channels,bits,block_frames,blocks,runs,median_ns,p999_ns,"
           "worst_ns,first_after_open_ns,first_after_reset_ns\n";
    std::printf("Zelvor_Process on 10 ms blocks, %u blocks per run, lowest of %u runs; first "
                "calls: median of %u fresh instances; %% of the block's 10 ms\n",
                o.blocks, o.runs, o.cold_runs);
    std::printf("  %-16s %-14s %-7s %5s %9s %9s %9s %11s %12s\n", "path", "pair", "layout",
                "bits", "median", "99.9th", "worst", "after open", "after reset");
    for (const uint32_t format : {0u, 3u}) {
        for (const Case &c : kCases) {
            for (const uint32_t channels : {1u, 2u}) {
                const Row r = measure(c, channels, format, o);
                const uint32_t bits = format == 0 ? 16 : 32;
                char pair[32];
                std::snprintf(pair, sizeof pair, "%u->%u", r.in_rate, r.out_rate);
                std::printf("  %-16s %-14s %-7s %5u %8.3f%% %8.3f%% %8.3f%% %10.3f%% %11.3f%%\n",
                            r.what.c_str(), pair, r.layout.c_str(), bits,
                            100 * r.median / block_ns, 100 * r.p999 / block_ns,
                            100 * r.worst / block_ns, 100 * r.first_after_open / block_ns,
                            100 * r.first_after_reset / block_ns);
                csv << "process," << r.what << ',' << r.in_rate << ',' << r.out_rate << ','
                    << channels << ',' << bits << ',' << r.block_frames << ',' << o.blocks << ','
                    << o.runs << ',' << r.median << ',' << r.p999 << ',' << r.worst << ',' << r.first_after_open
                    << ',' << r.first_after_reset << '\n';
            }
        }
    }
    {
        const Row r = measure_noise(o);
        std::printf("  %-16s %-14s %-7s %5s %8.3f%% %8.3f%% %8.3f%%\n", "machine noise", "fixed loop",
                    "-", "-", 100 * r.median / block_ns, 100 * r.p999 / block_ns,
                    100 * r.worst / block_ns);
        csv << "noise,fixed loop,0,0,0,0,0," << o.blocks << ',' << o.runs << ',' << r.median << ','
            << r.p999 << ',' << r.worst << ",,\n";
    }
    std::printf("Zelvor_SetSamplingRate, one call on a freshly opened instance, %u runs\n",
                o.cold_runs);
    std::printf("  %-26s %-7s %5s %9s %9s %9s\n", "change", "layout", "bits", "median", "worst",
                "worst us");
    for (const uint32_t format : {0u, 3u}) {
        for (const Change &ch : kChanges) {
            for (const uint32_t channels : {1u, 2u}) {
                const ChangeRow r = measure_change(ch, channels, format, o);
                const uint32_t bits = format == 0 ? 16 : 32;
                std::printf("  %-26s %-7s %5u %8.3f%% %8.3f%% %9.2f\n", r.what.c_str(),
                            channels == 2 ? "stereo" : "mono", bits, 100 * r.median / block_ns,
                            100 * r.worst / block_ns, r.worst * 1e-3);
                // Here the two rate columns hold the input rate before and after the change, not
                // an input and output pair. The runs column holds the number of fresh instances,
                // and the 99.9th percentile stays empty.
                csv << "retune," << r.what << ',' << ch.from << ',' << ch.to << ',' << channels
                    << ',' << bits << ",0,1," << o.cold_runs << ',' << r.median << ",," << r.worst
                    << ",,\n";
            }
        }
    }
    return csv ? 0 : 1;
}
