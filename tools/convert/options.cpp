#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "error.h"

namespace convert {

namespace {

constexpr uint32_t max_rate = 1000000000; // keeps every rate product inside 64 bits

uint32_t parse_count(std::string_view text, std::string_view what, uint32_t lo, uint32_t hi) {
    uint64_t value = 0;
    bool ok = !text.empty() && text.size() <= 10;
    for (char c : text) {
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!ok || value < lo || value > hi)
        throw usage_error(std::string(what) + " must be a whole number from " + std::to_string(lo) +
                          " to " + std::to_string(hi) + ", not '" + std::string(text) + "'");
    return static_cast<uint32_t>(value);
}

uint32_t parse_rate(std::string_view text, std::string_view what) {
    return parse_count(text, what, 1, max_rate);
}

Glide parse_glide(std::string_view text) {
    const auto at = text.find('@');
    if (at == std::string_view::npos)
        throw usage_error("--glide takes RATE@SECONDS (e.g. 48000@1.5), not '" + std::string(text) +
                          "'");
    Glide glide;
    glide.rate = parse_rate(text.substr(0, at), "the rate of --glide");
    const std::string seconds(text.substr(at + 1));
    char *end = nullptr;
    errno = 0;
    glide.seconds = std::strtod(seconds.c_str(), &end);
    if (seconds.empty() || *end != '\0' || errno != 0 || !std::isfinite(glide.seconds) ||
        glide.seconds < 0.0)
        throw usage_error("the time of --glide must be a number of seconds from 0 on, not '" +
                          seconds + "'");
    return glide;
}

RawFormat parse_raw_format(std::string_view text) {
    const auto first = text.find(':');
    const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        throw usage_error("--in-format takes s16le|s24le|s32le:RATE:CHANNELS (e.g. s16le:44100:2), "
                          "not '" +
                          std::string(text) + "'");
    RawFormat format;
    const auto kind = text.substr(0, first);
    if (kind == "s16le")
        format.kind = SampleKind::int16;
    else if (kind == "s24le")
        format.kind = SampleKind::int24;
    else if (kind == "s32le")
        format.kind = SampleKind::int32;
    else
        throw usage_error("--in-format sample type must be s16le, s24le or s32le, not '" +
                          std::string(kind) + "'");
    format.rate = parse_rate(text.substr(first + 1, second - first - 1), "the rate of --in-format");
    format.channels =
        parse_count(text.substr(second + 1), "the channel count of --in-format", 1, 1024);
    return format;
}

// One option as written: its name (without dashes) and, for those that take
// one, its value, from "--name=value", "--name value", "-xvalue" or "-x value".
struct OptionSpec {
    char short_name;
    std::string_view long_name;
    bool takes_value;
};

constexpr OptionSpec option_specs[] = {
    {'r', "rate", true},    {'b', "bits", true},     {'c', "channels", true}, {'t', "type", true},
    {0, "in-format", true}, {0, "glide", true},      {0, "raw", false},       {0, "dither", false},
    {'q', "quiet", false},  {'v', "verbose", false}, {'h', "help", false},
};

void apply(Options &options, std::string_view name, std::string_view value) {
    if (name == "rate")
        options.rate = parse_rate(value, "--rate");
    else if (name == "bits") {
        const uint32_t bits = parse_count(value, "--bits", 16, 32);
        if (bits != 16 && bits != 24 && bits != 32)
            throw usage_error("--bits must be 16, 24 or 32, not '" + std::string(value) + "'");
        options.bits = static_cast<int>(bits);
    } else if (name == "channels")
        options.channels = parse_count(value, "--channels", 1, 1024);
    else if (name == "type") {
        if (value.empty())
            throw usage_error("--type needs a file type such as wav or flac");
        options.type = std::string(value);
    } else if (name == "in-format")
        options.in_format = parse_raw_format(value);
    else if (name == "glide")
        options.glides.push_back(parse_glide(value));
    else if (name == "raw")
        options.raw = true;
    else if (name == "dither")
        options.dither = true;
    else if (name == "quiet")
        options.quiet = true;
    else if (name == "verbose")
        options.verbose = true;
    else if (name == "help")
        options.help = true;
}

const OptionSpec *find_long(std::string_view name) {
    for (const auto &spec : option_specs)
        if (spec.long_name == name)
            return &spec;
    return nullptr;
}

const OptionSpec *find_short(char name) {
    for (const auto &spec : option_specs)
        if (spec.short_name != 0 && spec.short_name == name)
            return &spec;
    return nullptr;
}

} // namespace

Options parse_options(int argc, const char *const *argv) {
    Options options;
    if (argc <= 1) {
        options.demo = true;
        return options;
    }
    std::vector<std::string> positional;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (options_done || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        const OptionSpec *spec = nullptr;
        std::optional<std::string_view> value;
        std::string shown;
        if (arg.starts_with("--")) {
            auto name = arg.substr(2);
            const auto eq = name.find('=');
            if (eq != std::string_view::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            spec = find_long(name);
            shown = "--" + std::string(name);
            if (spec == nullptr)
                throw usage_error("unknown option '" + shown + "' (see --help)");
            if (!spec->takes_value && value)
                throw usage_error("option '" + shown + "' takes no value");
        } else {
            spec = find_short(arg[1]);
            shown = std::string(arg.substr(0, 2));
            if (spec == nullptr)
                throw usage_error("unknown option '" + shown + "' (see --help)");
            if (arg.size() > 2) {
                if (!spec->takes_value)
                    throw usage_error("option '" + shown +
                                      "' takes no value (options are given "
                                      "one at a time: -q -v)");
                value = arg.substr(2);
            }
        }
        if (spec->takes_value && !value) {
            if (i + 1 >= argc)
                throw usage_error("option '" + shown + "' needs a value (see --help)");
            value = argv[++i];
        }
        apply(options, spec->long_name, value.value_or(std::string_view{}));
    }
    if (options.help)
        return options;
    if (positional.size() != 2)
        throw usage_error(positional.size() < 2
                              ? "expected INPUT and OUTPUT (see --help)"
                              : "too many arguments: expected only INPUT and OUTPUT (see --help)");
    options.input = positional[0];
    options.output = positional[1];
    if (options.quiet && options.verbose)
        throw usage_error("-q and -v cannot be used together");
    if (options.input == "-" && !options.in_format)
        throw usage_error(
            "reading standard input needs --in-format s16le|s24le|s32le:RATE:CHANNELS");
    if (options.input != "-" && options.in_format)
        throw usage_error(
            "--in-format describes standard input; it is only used with '-' as INPUT");
    if (options.output == "-" && options.type && *options.type != "raw")
        throw usage_error("standard output carries raw PCM only; -t " + *options.type +
                          " needs an output file");
    std::stable_sort(options.glides.begin(), options.glides.end(),
                     [](const Glide &a, const Glide &b) { return a.seconds < b.seconds; });
    return options;
}

std::string usage_text() {
    return R"(Usage: roduvivir32-convert [options] INPUT OUTPUT
       roduvivir32-convert            (no arguments: convert a built-in test signal)

Converts the sampling rate of an audio file with the roduvivir32 library.
INPUT is any file libsndfile reads (WAV, FLAC, AIFF, ...); OUTPUT gets the type
its extension names. '-' as INPUT or OUTPUT reads or writes raw interleaved
little-endian PCM on standard input or output.

Options:
  -r, --rate HZ           output sampling rate (default: the input's)
  -b, --bits 16|24|32     output sample width (default: the input's; float
                          input gives 32)
  -c, --channels N        1 or 2 for mono or stereo input (stereo is mixed to
                          mono, mono duplicated to stereo); files of 3 to 8
                          channels keep their channel count
  -t, --type TYPE         output file type (wav, flac, aiff, caf, w64, rf64,
                          au, raw, ...) instead of OUTPUT's extension
      --in-format K:HZ:N  layout of raw input on '-': K is s16le, s24le (3 bytes)
                          or s32le, HZ the rate, N the channel count
      --glide HZ@SECONDS  from SECONDS into the input, take the input rate to be
                          HZ (the ratio glides over 20 ms); may be repeated
      --dither            add TPDF dither when reducing the sample width
      --raw               write the library's output as it comes: leading
                          zeros and filter delay kept, tail not drained
  -q, --quiet             no progress bar
  -v, --verbose           report what was done (filter, taps, latency, frames,
                          speed)
  -h, --help              show this text

By default the output is aligned and complete: it has
round(input frames x output rate / input rate) frames, and an event at input
time t appears at output time t.

Exit status: 0 on success, 1 when the conversion cannot be done, 2 for a bad
command line. A failed run leaves no output file behind.

Examples:
  roduvivir32-convert -r 48000 in.wav out.wav
  roduvivir32-convert -r 44100 -b 16 --dither in-96k-24bit.flac out.flac
  roduvivir32-convert --in-format s16le:44100:2 -r 48000 - - < in.pcm > out.pcm
)";
}

} // namespace convert
