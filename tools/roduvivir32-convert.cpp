// roduvivir32-convert: converts the sampling rate of audio files and pipes
// with the roduvivir32 library. See usage_text() or docs/convert.md.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "convert/audio_sink.h"
#include "convert/audio_source.h"
#include "convert/converter.h"
#include "convert/demo_signal.h"
#include "convert/error.h"
#include "convert/options.h"
#include "convert/output_target.h"
#include "convert/pipeline.h"
#include "convert/report.h"
#include "convert/sndfile_names.h"

namespace convert {
namespace {

constexpr const char *program = "roduvivir32-convert";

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
    if (type.empty())
        throw usage_error("cannot tell the file type of '" + options.output +
                          "' from its name; add an extension such as .wav or give -t TYPE");
    return output_type(type).major_format;
}

uint32_t output_channels(const Options &options, uint32_t in_channels) {
    if (in_channels > max_channels)
        throw failure("the input has " + std::to_string(in_channels) +
                      " channels; the library converts at most " + std::to_string(max_channels));
    const uint32_t wanted = options.channels.value_or(in_channels);
    if (wanted > max_channels)
        throw usage_error("-c " + std::to_string(wanted) + ": the library converts at most " +
                          std::to_string(max_channels) + " channels");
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
    if (options.bits) {
        const int bits = *options.bits;
        const Encoding encoding = options.encoding ? *options.encoding
                                  : bits == 64     ? Encoding::floating
                                  : bits == 32     ? input.encoding
                                                   : Encoding::signed_int;
        candidates.push_back({bits, encoding});
    } else {
        const Encoding encoding = options.encoding.value_or(input.encoding);
        if (encoding == Encoding::floating) {
            candidates.push_back({input_float ? input.bits : 32, Encoding::floating});
            if (candidates.back().bits == 64)
                candidates.push_back({32, Encoding::floating});
        }
        if (encoding == Encoding::signed_int || !options.encoding) {
            const int widest = input_float ? 32 : input.bits;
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

int run(Options options) {
    if (options.demo) {
        options.output =
            std::string("roduvivir32-demo-") + std::to_string(demo_output_rate) + ".wav";
        options.rate = demo_output_rate;
    }
    const bool to_stdout = options.output == "-";
    if (!options.demo && options.input != "-" && !to_stdout &&
        (options.input == options.output || same_file(options.input, options.output)))
        throw usage_error("OUTPUT is the same file as INPUT ('" + options.output +
                          "'); write to another file");
    // Before anything is read or written: what OUTPUT is decides how it is
    // written, and whether it may be at all.
    const OutputTarget target = resolve_output(options.output);
    const int major = output_major_format(options);

    std::unique_ptr<AudioSource> source = options.demo ? make_demo_source()
                                          : options.input != "-" ? open_file_source(options.input)
                                          : options.in_format
                                              ? open_raw_source(stdin, *options.in_format)
                                              : open_standard_input();

    ConverterSetup setup;
    setup.in_rate = source->rate();
    setup.out_rate = options.rate.value_or(source->rate());
    setup.in_channels = source->channels();
    setup.out_channels = output_channels(options, setup.in_channels);
    const OutputSamples output =
        output_samples(options, source->stored(), major, setup.out_channels, setup.out_rate);
    setup.pcm_format = choose_pcm_format(source->kind(), output.sample.bits);

    check_rate_pair(setup.in_rate, setup.out_rate, setup.pcm_format, "");
    PipelineSettings settings;
    settings.raw = options.raw;
    settings.progress = !options.quiet;
    for (const auto &glide : options.glides) {
        char what[64];
        std::snprintf(what, sizeof what, "--glide %u@%g", glide.rate, glide.seconds);
        check_rate_pair(glide.rate, setup.out_rate, setup.pcm_format, what);
        const double frame = std::nearbyint(glide.seconds * setup.in_rate);
        if (source->frames() && frame >= static_cast<double>(*source->frames()))
            throw usage_error(std::string(what) + ": the input ends at " +
                              seconds_text(*source->frames(), setup.in_rate));
        settings.glides.push_back({static_cast<uint64_t>(frame), glide.rate, {}, {}});
    }

    Converter converter(setup);
    const PathInfo path = converter.path();
    if (options.timeline_bound_ms)
        settings.nominal.emplace(converter, *options.timeline_bound_ms);
    const int library_bits = output_sample_bytes(setup.pcm_format) == 2 ? 16 : 32;
    // Float samples keep every bit of the library's output.
    const int stored_bits = output.sample.encoding == Encoding::floating ? 32 : output.sample.bits;
    const WidthReducer reducer(stored_bits, library_bits, options.dither);
    std::unique_ptr<AudioSink> sink = open_file_sink(
        {target, major, setup.out_rate, setup.out_channels, output.sample}, reducer);

    const PipelineResult result = run_pipeline(*source, converter, *sink, settings);
    sink->commit();

    const std::string input_name = options.demo           ? "built-in test signal"
                                   : options.input == "-" ? "standard input"
                                                          : options.input;
    const std::string output_name = to_stdout ? "standard output" : options.output;
    if (options.verbose)
        print_report(stderr,
                     {input_name, output_name, source->description(), sink->description(),
                      options.raw, options.glides, settings.nominal},
                     converter, path, result);
    if (!options.quiet) {
        if (!output.note.empty())
            std::fprintf(stderr, "%s: note: %s\n", program, output.note.c_str());
        if (options.dither && !reducer.dithering())
            std::fprintf(stderr,
                         "%s: note: --dither has no effect: the output keeps the full width\n",
                         program);
        for (const auto &note : result.notes)
            std::fprintf(stderr, "%s: note: %s\n", program, note.c_str());
    }
    // A warning, not a note, so -q leaves it. What there is gets converted
    // and the run succeeds, as when a stream is cut short on purpose.
    const auto declared = source->declared_frames();
    if (declared && result.frames_in < *declared) {
        const std::string name = options.input == "-" ? input_name : "'" + input_name + "'";
        std::fprintf(stderr,
                     "%s: warning: %s ends early: its header declares %llu frames (%s), it holds "
                     "%llu (%s); converted what there is\n",
                     program, name.c_str(), static_cast<unsigned long long>(*declared),
                     seconds_text(*declared, setup.in_rate).c_str(),
                     static_cast<unsigned long long>(result.frames_in),
                     seconds_text(result.frames_in, setup.in_rate).c_str());
    }
    if (options.demo) {
        char *cwd = ::getcwd(nullptr, 0);
        const std::string where =
            cwd != nullptr ? std::string(cwd) + "/" + options.output : options.output;
        std::free(cwd);
        std::printf("No input given: converted the built-in test signal (%s) to %u Hz.\n"
                    "Result: %s (%s, %llu frames)\n"
                    "Convert your own audio with: %s -r RATE INPUT OUTPUT (see --help)\n",
                    demo_summary, setup.out_rate, where.c_str(),
                    seconds_text(result.frames_out, setup.out_rate).c_str(),
                    static_cast<unsigned long long>(result.frames_out), program);
    }
    return 0;
}

// GNU form: the program, the library it was built with and its version, then
// the libsndfile it runs on.
std::string version_text() {
    return std::string(program) + " (roduvivir32) " RODUVIVIR32_VERSION "\n" +
           sf_version_string() + "\n";
}

// A standard descriptor that was closed is held by /dev/null opened the
// wrong way round, so that a file opened later cannot take its number
// (and receive what was meant for standard output), and using it fails.
void hold_closed_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
}

// Text printed on standard output (usage, version, the demo's summary) is
// checked like any other output.
int finish_standard_output(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: error: error writing standard output: %s\n", program,
                     std::strerror(errno));
        return static_cast<int>(ExitCode::failure);
    }
    return status;
}

} // namespace
} // namespace convert

int main(int argc, char **argv) {
    using namespace convert;
    hold_closed_standard_descriptors();
    // A reader that goes away shows as EPIPE on the write, reported like any
    // other write error, instead of killing the process without a word.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const Options options = parse_options(argc, argv);
        if (options.help || options.version) {
            std::fputs(options.help ? usage_text().c_str() : version_text().c_str(), stdout);
            return finish_standard_output(0);
        }
        return finish_standard_output(run(options));
    } catch (const ConvertError &error) {
        std::fprintf(stderr, "%s: error: %s\n", program, error.what());
        return static_cast<int>(error.code());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: error: %s\n", program, error.what());
        return static_cast<int>(ExitCode::failure);
    }
}
