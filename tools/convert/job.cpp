// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "demo_signal.h"
#include "error.h"
#include "host/converter.h"
#include "host/failure.h"
#include "host/pipeline.h"
#include "host/progress.h"
#include "host/rate_chain.h"
#include "host/stage_source.h"
#include "input_source.h"
#include "output_sink.h"
#include "output_target.h"
#include "report.h"
#include "sndfile_names.h"

namespace convert {
namespace {

// Compares device and inode, so hard links, symbolic links and other spellings such as ./a.wav for
// a.wav count as the same file. A name stat() cannot find, such as an output yet to be created,
// gives false.
bool same_file(const std::string &a, const std::string &b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The libsndfile type of OUTPUT: -t, else its extension; raw on standard
// output.
int output_major_format(const Options &options) {
    const std::string type =
        options.type.value_or(options.output == "-" ? "raw" : extension_of(options.output));
    // Only a file name without an extension gets here: apply() refuses an empty -t, and standard
    // output falls back to raw.
    if (type.empty())
        throw usage_error("cannot tell the file type of '" + options.output +
                          "' from its name; add an extension such as .wav or give -t TYPE");
    return output_type(type).major_format;
}

uint32_t output_channels(const Options &options, uint32_t in_channels) {
    if (in_channels > host::max_channels)
        throw failure("the input has " + std::to_string(in_channels) +
                      " channels; the converter converts at most " +
                      std::to_string(host::max_channels));
    const uint32_t wanted = options.channels.value_or(in_channels);
    if (wanted > host::max_channels)
        throw usage_error("-c " + std::to_string(wanted) + ": the converter converts at most " +
                          std::to_string(host::max_channels) + " channels");
    if (in_channels <= 2 && wanted > 2)
        throw usage_error("-c " + std::to_string(wanted) +
                          ": mono and stereo input can only become 1 or 2 channels");
    if (in_channels > 2 && wanted != in_channels)
        throw usage_error("-c " + std::to_string(wanted) + ": a " + std::to_string(in_channels) +
                          "-channel input keeps its " + std::to_string(in_channels) +
                          " channels (only mono and stereo are mapped)");
    return wanted;
}

struct OutputSamples {
    StoredSample sample;
    std::string note; // set when the default had to change for the file type
};

// The samples -b and -e ask for, the rest taken from the input's. Without
// -b, a type that cannot hold them gets the nearest it can: float, then
// narrower PCM (within -e's encoding, when it is given).
OutputSamples output_samples(const Options &options, StoredSample input, int major_format,
                             uint32_t channels, uint32_t rate) {
    const bool input_float = input.encoding == Encoding::floating;
    std::vector<StoredSample> candidates;
    // An explicit width is a demand: it makes a single candidate, so no other width is tried in
    // its place.
    if (options.bits) {
        const int bits = *options.bits;
        // Without -e the width decides: 64 means float and 16 or 24 signed, while 32 follows the
        // input, so a float file stays float and 24 bit PCM becomes signed 32. parse_options has
        // already refused pairs such as float with 24.
        const Encoding encoding = options.encoding ? *options.encoding
                                  : bits == 64     ? Encoding::floating
                                  : bits == 32     ? input.encoding
                                                   : Encoding::signed_int;
        candidates.push_back({bits, encoding});
    } else {
        const Encoding encoding = options.encoding.value_or(input.encoding);
        if (encoding == Encoding::floating) {
            // PCM input under -e float starts at 32 bit float. A 64 bit float input is tried at
            // its own width first, then at 32.
            candidates.push_back({input_float ? input.bits : 32, Encoding::floating});
            if (candidates.back().bits == 64)
                candidates.push_back({32, Encoding::floating});
        }
        // PCM candidates are added for float input only when -e is absent, so -e float never ends
        // in PCM.
        if (encoding == Encoding::signed_int || !options.encoding) {
            const int widest = input_float ? 32 : input.bits;
            // Widest first, because the first candidate that fits is taken, and never wider than
            // the input. A 24 bit input tries 24 and then 16; a 64 bit float input without -e
            // tries float 64, float 32, then signed 32, 24 and 16.
            for (int bits : {32, 24, 16})
                if (bits <= widest)
                    candidates.push_back({bits, Encoding::signed_int});
        }
    }
    for (const StoredSample &sample : candidates)
        if (type_holds(major_format, sample, channels, rate))
            return {sample, sample == candidates.front()
                                ? std::string()
                                : "the output type cannot hold " + describe(candidates.front()) +
                                      "; wrote " + describe(sample)};
    return {candidates.front(), {}}; // the sink says why the type cannot hold it
}

// No arguments: the built-in test signal, converted to the demo's rate into
// the current folder.
void apply_demo_defaults(Options &options) {
    // The demo is chosen only when there are no arguments, so the values set here replace nothing
    // the user gave.
    if (!options.demo)
        return;
    options.output = std::string("roduvivir32-demo-") + std::to_string(demo_output_rate) + ".wav";
    options.rate = demo_output_rate;
}

void refuse_output_over_input(const Options &options) {
    // Equal names are refused even where stat() fails; same_file then finds two different names
    // for one file. Standard streams and the demo have no pair of names to compare.
    if (!options.demo && options.input != "-" && options.output != "-" &&
        (options.input == options.output || same_file(options.input, options.output)))
        throw usage_error("OUTPUT is the same file as INPUT ('" + options.output +
                          "'); write to another file");
}

std::unique_ptr<InputSource> open_input(const Options &options) {
    // Tested before the input name, which parse_options leaves unset for the demo.
    if (options.demo)
        return make_demo_source();
    if (options.input != "-")
        return open_file_source(options.input);
    return options.in_format ? open_raw_source(stdin, *options.in_format) : open_standard_input();
}

// What the library converts and what the output stores.
struct Plan {
    host::ConverterSetup setup; // of the second stage, when there are two
    OutputSamples output;
    std::optional<host::RateChain> chain; // two stages, for pairs beyond one's reach
};

Plan plan_conversion(const Options &options, const InputSource &source, int major_format) {
    Plan plan;
    host::ConverterSetup &setup = plan.setup;
    setup.in_rate = source.rate();
    setup.out_rate = options.rate.value_or(source.rate());
    setup.in_channels = source.channels();
    setup.out_channels = output_channels(options, setup.in_channels);
    plan.output =
        output_samples(options, source.stored(), major_format, setup.out_channels, setup.out_rate);
    setup.pcm_format = host::choose_pcm_format(source.kind(), plan.output.sample.bits);
    if (host::converts(setup.in_rate, setup.out_rate, setup.pcm_format))
        return plan;
    // Beyond one instance's reach: two, through an intermediate rate.
    plan.chain = host::plan_rate_chain(setup.in_rate, setup.out_rate, source.kind());
    if (!plan.chain) {
        try {
            host::check_rate_pair(setup.in_rate, setup.out_rate, setup.pcm_format, "");
        } catch (const host::Failure &error) {
            throw failure(std::string(error.what()) +
                          "; no intermediate rate brings it within reach of two conversions "
                          "either");
        }
    }
    if (!options.glides.empty() || options.timeline_bound_ms)
        throw failure("--glide and --nominal-timeline cannot be used with " +
                      std::to_string(setup.in_rate) + " Hz to " + std::to_string(setup.out_rate) +
                      " Hz, which is converted in two stages (through " +
                      std::to_string(plan.chain->mid_rate) + " Hz)");
    // The second stage reads the first's full-scale 32-bit output.
    setup.in_rate = plan.chain->mid_rate;
    setup.pcm_format = host::choose_pcm_format(host::SampleKind::int32, plan.output.sample.bits);
    return plan;
}

// The pipeline's settings but the nominal timeline, which needs the
// converter: --raw, the progress bar unless -q, and each --glide at its
// input frame, checked against the library's reach and the input's length.
host::PipelineSettings plan_settings(const Options &options, const InputSource &source,
                                     const host::ConverterSetup &setup) {
    host::PipelineSettings settings;
    settings.raw = options.raw;
    settings.progress = !options.quiet && !options.in_batch;
    for (const auto &glide : options.glides) {
        char what[64];
        std::snprintf(what, sizeof what, "--glide %u@%g", glide.rate, glide.seconds);
        host::check_rate_pair(glide.rate, setup.out_rate, setup.pcm_format, what);
        const double frame = std::nearbyint(glide.seconds * setup.in_rate);
        if (source.frames() && frame >= static_cast<double>(*source.frames()))
            throw usage_error(std::string(what) + ": the input ends at " +
                              seconds_text(*source.frames(), setup.in_rate));
        settings.glides.push_back({static_cast<uint64_t>(frame), glide.rate, {}, {}});
    }
    return settings;
}

// The most output frames the input can give, where its length is known:
// at the highest ratio any --glide reaches, with room for the library's lead
// (--raw), the drained tail and the nominal timeline's bound.
std::optional<uint64_t> output_frames_bound(const Options &options, const host::AudioSource &source,
                                            const host::ConverterSetup &setup) {
    if (!source.frames())
        return std::nullopt;
    uint32_t slowest_in = setup.in_rate;
    for (const auto &glide : options.glides)
        slowest_in = std::min(slowest_in, glide.rate);
    const double frames = std::ceil(static_cast<double>(*source.frames()) * setup.out_rate /
                                    std::max(slowest_in, 1u));
    const double bound_frames =
        options.timeline_bound_ms ? *options.timeline_bound_ms * setup.out_rate / 1000.0 : 0.0;
    return static_cast<uint64_t>(std::min(frames + bound_frames + 8192.0, 1.8e19));
}

// Rounds the library's output to the stored width, with --dither's noise
// where that drops bits; float samples keep every bit.
WidthReducer output_reducer(const Options &options, const Plan &plan) {
    // Library samples of any size but two bytes count as 32 bits wide.
    const int library_bits = host::output_sample_bytes(plan.setup.pcm_format) == 2 ? 16 : 32;
    const StoredSample &stored = plan.output.sample;
    // Float output counts as 32 bits, 64 bit float included, which is never below the library's
    // width, so nothing is rounded away. Signed 24 against a library width of 32 drops eight bits.
    const int stored_bits = stored.encoding == Encoding::floating ? 32 : stored.bits;
    return WidthReducer(stored_bits, library_bits, options.dither);
}

// A finished run, for what is told about it.
struct Outcome {
    const InputSource &source;
    const OutputSink &sink;
    const host::Converter &converter;
    const host::PathInfo &path;
    const host::PipelineSettings &settings;
    const WidthReducer &reducer;
    const Plan &plan;
    const host::PipelineResult &result;
    uint64_t frames_in; // of the input itself (the first stage's, in two)
};

std::string input_name(const Options &options) {
    return options.demo ? "built-in test signal" : options.input == "-" ? "standard input"
                                                                         : options.input;
}

void print_notes(const Options &options, const Outcome &run) {
    if (options.quiet)
        return;
    if (!run.plan.output.note.empty())
        std::fprintf(stderr, "%s: note: %s\n", program, run.plan.output.note.c_str());
    // Asks the reducer and not the option, since only the two widths together tell whether bits
    // are dropped.
    if (options.dither && !run.reducer.dithering())
        std::fprintf(stderr, "%s: note: --dither has no effect: the output keeps the full width\n",
                     program);
    for (const auto &note : run.result.notes)
        std::fprintf(stderr, "%s: note: %s\n", program, note.c_str());
}

// A warning, not a note, so -q leaves it. What there is gets converted and
// the run succeeds, as when a stream is cut short on purpose.
void warn_if_cut_short(const Options &options, const Outcome &run) {
    const auto declared = run.source.declared_frames();
    if (!declared || run.frames_in >= *declared)
        return;
    const uint32_t rate = run.source.rate();
    const std::string input = input_name(options);
    const std::string name = options.input == "-" ? input : "'" + input + "'";
    std::fprintf(stderr,
                 "%s: warning: %s ends early: its header declares %llu frames (%s), it holds "
                 "%llu (%s); converted what there is\n",
                 program, name.c_str(), static_cast<unsigned long long>(*declared),
                 seconds_text(*declared, rate).c_str(),
                 static_cast<unsigned long long>(run.frames_in),
                 seconds_text(run.frames_in, rate).c_str());
}

void print_demo_summary(const Options &options, const Outcome &run) {
    // With a null buffer getcwd allocates the text itself, hence the free() below. If it fails the
    // message shows the bare file name, and free() of null does nothing.
    char *cwd = ::getcwd(nullptr, 0);
    const std::string where =
        cwd != nullptr ? std::string(cwd) + "/" + options.output : options.output;
    std::free(cwd);
    const uint32_t rate = run.plan.setup.out_rate;
    // Standard output is free for text here, as the demo writes its audio to a named file.
    std::printf("No input given: converted the built-in test signal (%s) to %u Hz.\n"
                "Result: %s (%s, %llu frames)\n"
                "Convert your own audio with: %s -r RATE INPUT OUTPUT (see --help)\n",
                demo_summary, rate, where.c_str(),
                seconds_text(run.result.frames_out, rate).c_str(),
                static_cast<unsigned long long>(run.result.frames_out), program);
}

void tell_user(const Options &options, const Outcome &run) {
    if (options.verbose) {
        const std::string output = options.output == "-" ? "standard output" : options.output;
        print_report(stderr,
                     {input_name(options), output, run.source.description(),
                      run.sink.description(), options.raw, options.glides, run.settings.nominal,
                      run.plan.chain ? run.source.rate() : 0, run.frames_in},
                     run.converter, run.path, run.result);
    }
    if (options.verbose && run.plan.chain)
        std::fprintf(stderr,
                     "  stages:  two, as one conversion cannot reach the pair: %s; the path, "
                     "ratio and latency above are the second's, the first's output aligned "
                     "and drained before it\n",
                     host::describe(*run.plan.chain, run.source.rate(), run.plan.setup.out_rate)
                         .c_str());
    print_notes(options, run);
    warn_if_cut_short(options, run);
    if (options.demo)
        print_demo_summary(options, run);
}

// The input's tags, and its channel map while the channels stay as they are.
Metadata output_metadata(const InputSource &source, const host::ConverterSetup &setup) {
    Metadata metadata = source.metadata();
    if (setup.out_channels != setup.in_channels)
        metadata.channel_map.clear();
    return metadata;
}

// The output's length before it is written: known for a file of known
// length converted at a constant rate on the aligned timeline. A stream's
// count is only what its header declares, and it may end early.
std::optional<uint64_t> known_length(const host::AudioSource &source,
                                     const host::Converter &converter,
                                     const host::PipelineSettings &settings) {
    if (settings.raw || !settings.glides.empty() || settings.nominal || source.streams() ||
        !source.frames())
        return std::nullopt;
    return converter.timing().length(*source.frames());
}

} // namespace

std::string summary_line(size_t converted, size_t skipped, size_t failed, double audio_seconds,
                         double wall_seconds) {
    std::string line = "converted " + std::to_string(converted) +
                       (converted == 1 ? " file" : " files");
    if (skipped != 0)
        line += ", skipped " + std::to_string(skipped);
    if (failed != 0)
        line += ", " + std::to_string(failed) + " failed";
    char text[128];
    std::snprintf(text, sizeof text, ": %s of audio in %s (%.2f s), %.1fx real time",
                  host::clock_text(audio_seconds).c_str(), host::clock_text(wall_seconds).c_str(),
                  wall_seconds, wall_seconds > 0.0 ? audio_seconds / wall_seconds : 0.0);
    return line + text;
}

JobResult run_job(Options options,
                  const std::function<void(uint64_t frames, uint32_t rate)> &progress) {
    apply_demo_defaults(options);
    refuse_output_over_input(options);
    // Before anything is read or written: what OUTPUT is decides how it is
    // written, and whether it may be at all.
    const OutputTarget target = resolve_output(options.output);
    if (options.no_clobber && target.kind == OutputTarget::Kind::file && target.existing) {
        if (!options.quiet && !options.in_batch)
            std::fprintf(stderr, "%s: note: %s exists; skipped (--no-clobber)\n", program,
                         target.name.c_str());
        JobResult skipped;
        skipped.skipped = true;
        return skipped;
    }
    const int major = output_major_format(options);

    const std::unique_ptr<InputSource> source = open_input(options);
    const Plan plan = plan_conversion(options, *source, major);
    std::optional<host::StageSource> first_stage;
    if (plan.chain)
        first_stage.emplace(*source, *plan.chain);
    host::AudioSource &input = first_stage ? static_cast<host::AudioSource &>(*first_stage)
                                           : *source;
    host::PipelineSettings settings = plan_settings(options, *source, plan.setup);
    if (progress)
        settings.on_progress = [&progress, rate = plan.setup.in_rate](uint64_t frames) {
            progress(frames, rate);
        };
    host::Converter converter(plan.setup);
    const host::PathInfo path = converter.path();
    if (options.timeline_bound_ms)
        settings.nominal.emplace(converter, *options.timeline_bound_ms);
    const WidthReducer reducer = output_reducer(options, plan);
    const std::unique_ptr<OutputSink> sink = open_file_sink(
        {target, major, plan.setup.out_rate, plan.setup.out_channels, plan.output.sample,
         output_frames_bound(options, input, plan.setup), known_length(input, converter, settings),
         output_metadata(*source, plan.setup)},
        reducer);

    const host::PipelineResult result = host::run_pipeline(input, converter, *sink, settings);
    sink->commit();
    const uint64_t frames_in =
        first_stage ? first_stage->converter_frames_in() : result.frames_in;
    tell_user(options,
              {*source, *sink, converter, path, settings, reducer, plan, result, frames_in});
    // A run long enough to show its bar ends with what it did.
    if (result.progress_shown)
        std::fprintf(stderr, "%s: %s\n", program,
                     summary_line(1, 0, 0,
                                  static_cast<double>(result.frames_in) / plan.setup.in_rate,
                                  result.seconds)
                         .c_str());
    return {false, result.frames_in, plan.setup.in_rate, result.seconds, result.progress_shown};
}

} // namespace convert
