// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "error.h"
#include "host/nominal_timeline.h"
#include "sndfile_names.h"

namespace convert {

namespace {

// As a limit on what parse_rate accepts, this has ten digits, the most parse_count takes, and it
// fits the uint32_t the rates are kept in.
constexpr uint32_t max_rate = 1000000000; // keeps every rate product inside 64 bits

// Reads plain decimal digits only: a sign, a space, a decimal point or a suffix fails like any
// other character. For "48k" the value grows to 4, then 48, and the 'k' clears ok, so the message
// quotes the whole text. lo and hi are both accepted values.
uint32_t parse_count(std::string_view text, std::string_view what, uint32_t lo, uint32_t hi) {
    uint64_t value = 0;
    // Ten digits are enough for every uint32_t, and a number that long stays far below the 64-bit
    // limit. A longer text may wrap value in the loop, but ok is already false and nothing sets it
    // again. Leading zeros count towards the length.
    bool ok = !text.empty() && text.size() <= 10;
    for (char c : text) {
        if (c < '0' || c > '9') {
            ok = false;
            break;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // The range is checked on the 64-bit value, before narrowing. As hi is a uint32_t, the cast
    // after this check cannot lose anything.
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
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string seconds(text.substr(at + 1));
    char *end = nullptr;
    errno = 0;
    glide.seconds = std::strtod(seconds.c_str(), &end);
    // An empty text leaves end at the terminator just as a fully read number does, so it needs its
    // own test. errno, cleared before the call, catches values out of double's range, and isfinite
    // catches "inf" and "nan", which strtod reads without complaint. Zero is allowed: the glide
    // then starts with the input.
    if (seconds.empty() || *end != '\0' || errno != 0 || !std::isfinite(glide.seconds) ||
        glide.seconds < 0.0)
        throw usage_error("the time of --glide must be a number of seconds from 0 on, not '" +
                          seconds + "'");
    return glide;
}

// The bound of --nominal-timeline in milliseconds; none given, the default.
double parse_timeline_bound(std::string_view text) {
    // The option's value is optional, and apply() hands over an empty view when there is none.
    // "--nominal-timeline=" with nothing after the sign therefore also means the default.
    if (text.empty())
        return host::default_timeline_bound_ms;
    const std::string ms(text);
    char *end = nullptr;
    errno = 0;
    const double bound = std::strtod(ms.c_str(), &end);
    // Empty text has already returned, so text without a number in it leaves end at its first
    // character and fails the first test. Unlike a glide's time, zero is refused here.
    if (*end != '\0' || errno != 0 || !std::isfinite(bound) || bound <= 0.0)
        throw usage_error("the bound of --nominal-timeline must be a positive number of "
                          "milliseconds, not '" + ms + "'");
    return bound;
}

// Takes the text apart at its first two colons. In "s16le:44100:2" they stand at 5 and 11, so the
// rate is the 5 characters from 6 on and the channel count is the rest. A third colon ends up in
// the channel count, which parse_count then refuses.
RawFormat parse_raw_format(std::string_view text) {
    const auto first = text.find(':');
    // With no first colon, second becomes npos as well, so the one test below covers both missing
    // colons.
    const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        throw usage_error("--in-format takes s16le|s24le|s32le:RATE:CHANNELS (e.g. s16le:44100:2), "
                          "not '" +
                          std::string(text) + "'");
    RawFormat format;
    const auto kind = text.substr(0, first);
    if (kind == "s16le")
        format.kind = host::SampleKind::int16;
    else if (kind == "s24le")
        format.kind = host::SampleKind::int24;
    else if (kind == "s32le")
        format.kind = host::SampleKind::int32;
    else
        throw usage_error("--in-format sample type must be s16le, s24le or s32le, not '" +
                          std::string(kind) + "'");
    format.rate = parse_rate(text.substr(first + 1, second - first - 1), "the rate of --in-format");
    format.channels =
        parse_count(text.substr(second + 1), "the channel count of --in-format", 1, 1024);
    return format;
}

// Codes for options that have only a long name. They start at 256, above any single character, so
// they cannot collide with the letters that apply() also switches on.
constexpr int in_format_option = 256, glide_option = 257, raw_option = 258, dither_option = 259,
              version_option = 260, timeline_option = 261;

// With a null flag pointer, getopt_long returns the last field, which is the case label in
// apply(). A new entry therefore needs a case there, and a letter in short_options if it has a
// short form. An optional_argument is taken only when joined with '=': in "--nominal-timeline 3"
// the 3 counts as a file name. The row of nulls ends the table for getopt_long and for
// long_matches().
constexpr option long_options[] = {
    {"rate", required_argument, nullptr, 'r'},
    {"bits", required_argument, nullptr, 'b'},
    {"encoding", required_argument, nullptr, 'e'},
    {"channels", required_argument, nullptr, 'c'},
    {"type", required_argument, nullptr, 't'},
    {"output-dir", required_argument, nullptr, 'o'},
    {"jobs", required_argument, nullptr, 'j'},
    {"no-clobber", no_argument, nullptr, 'n'},
    {"in-format", required_argument, nullptr, in_format_option},
    {"glide", required_argument, nullptr, glide_option},
    {"nominal-timeline", optional_argument, nullptr, timeline_option},
    {"raw", no_argument, nullptr, raw_option},
    {"dither", no_argument, nullptr, dither_option},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// The leading ':' makes getopt_long report a missing value apart from an
// unknown option and print nothing itself, so that every message has the
// program's own form.
constexpr const char *short_options = ":r:b:e:c:t:o:j:nqvh";

// Stores one option as getopt_long reports it. A repeated option overwrites its earlier value,
// except --glide, which adds to a list. Only the value itself is checked here. Rules that tie two
// options together wait until parse_options() has seen the whole command line, since options may
// come in any order.
void apply(Options &options, int option, std::string_view value) {
    switch (option) {
    case 'r': options.rate = parse_rate(value, "--rate"); break;
    case 'b':
        // One message for every width that is not one of these, 8 and 20 alike.
        if (value != "16" && value != "24" && value != "32" && value != "64")
            throw usage_error("--bits must be 16, 24, 32 or 64, not '" + std::string(value) + "'");
        // stoi cannot throw here, because value is one of the four widths tested above.
        options.bits = std::stoi(std::string(value));
        break;
    case 'e':
        if (value != "signed" && value != "float")
            throw usage_error("--encoding must be signed or float, not '" + std::string(value) +
                              "'");
        options.encoding = value == "float" ? Encoding::floating : Encoding::signed_int;
        break;
    case 'c': options.channels = parse_count(value, "--channels", 1, 1024); break;
    case 't':
        if (value.empty())
            throw usage_error("--type needs a file type such as wav or flac");
        options.type = std::string(value);
        break;
    case 'o':
        if (value.empty())
            throw usage_error("--output-dir needs a folder");
        options.output_dir = std::string(value);
        break;
    case 'j': options.jobs = parse_count(value, "--jobs", 1, 4096); break;
    case 'n': options.no_clobber = true; break;
    case in_format_option: options.in_format = parse_raw_format(value); break;
    case glide_option: options.glides.push_back(parse_glide(value)); break;
    case timeline_option: options.timeline_bound_ms = parse_timeline_bound(value); break;
    case raw_option: options.raw = true; break;
    case dither_option: options.dither = true; break;
    case 'q': options.quiet = true; break;
    case 'v': options.verbose = true; break;
    case 'h': options.help = true; break;
    case version_option: options.version = true; break;
    }
}

// The long options a name given on the command line can stand for: the one
// it spells out, else those it abbreviates.
std::vector<const option *> long_matches(std::string_view name) {
    std::vector<const option *> found;
    for (const option *o = long_options; o->name != nullptr; ++o) {
        if (o->name == name)
            return {o};
        if (std::string_view(o->name).starts_with(name))
            found.push_back(o);
    }
    return found;
}

// The message for a failed getopt_long call (result '?' or ':'); arg is the
// argument at optind - 1, which is the failing one whenever it was long.
ConvertError option_error(int result, std::string_view arg) {
    // The name is what lies between "--" and any '=', so "--quiet=1" gives "quiet". For an
    // argument that does not start with "--" it is empty and matches everything, which does no
    // harm because is_long is then false and matches goes unused.
    std::string_view name = arg.starts_with("--") ? arg.substr(2) : std::string_view();
    name = name.substr(0, name.find('='));
    const auto matches = long_matches(name);
    // A short option in a cluster does not advance optind, so arg may be an
    // earlier long option: it is this error's only if it is unknown
    // (optopt 0) or names the option getopt_long stopped at.
    const bool is_long = arg.starts_with("--") &&
                         (optopt == 0 || (matches.size() == 1 && matches.front()->val == optopt));
    // Here optopt holds the offending letter. For "--rate=48000 -xq", getopt_long stops at x with
    // optind still just past --rate. The name rate matches, but its code 'r' is not 'x', so the
    // message is about -x.
    if (!is_long) {
        const std::string shown = std::string("-") + static_cast<char>(optopt);
        if (result == ':')
            return usage_error("option '" + shown + "' needs a value (see --help)");
        return usage_error("unknown option '" + shown + "' (see --help)");
    }
    const std::string shown = "--" + std::string(name);
    // Ambiguity is looked at before the kind of failure, since with several candidates there is no
    // one option to say anything about. "--ra" is answered with "--rate, --raw".
    if (matches.size() > 1) {
        std::string list;
        for (const option *o : matches)
            list += std::string(list.empty() ? "" : ", ") + "--" + o->name;
        return usage_error("option '" + shown + "' is ambiguous: it could be " + list);
    }
    if (matches.empty())
        return usage_error("unknown option '" + shown + "' (see --help)");
    // One candidate is left, so the message spells its name out even if the user shortened it. A
    // known long option fails in two ways: ':' means its value is missing, and '?' that it was
    // given one it does not take, as in "--quiet=1".
    const std::string full = std::string("--") + matches.front()->name;
    if (result == ':')
        return usage_error("option '" + full + "' needs a value (see --help)");
    return usage_error("option '" + full + "' takes no value");
}

} // namespace

// Works in three steps: getopt_long hands each option to apply(), the remaining arguments become
// file names, and then combinations of options are checked. Any fault is thrown as a usage error
// at the first one found. getopt keeps its state in globals, so two calls must not run at the same
// time.
Options parse_options(int argc, const char *const *argv) {
    Options options;
    if (argc <= 1) {
        options.demo = true;
        return options;
    }
    // getopt_long reorders its argv (options may follow the file names), so
    // it works on a copy.
    std::vector<std::string> args(argv, argv + argc);
    // These point into the strings of args, so args must not change or go away while they are
    // used. getopt_long reorders just the pointers. The closing null mirrors the one that ends a
    // program's argv.
    std::vector<char *> arg_pointers;
    for (auto &arg : args)
        arg_pointers.push_back(arg.data());
    arg_pointers.push_back(nullptr);
    opterr = 0;
    optind = 0; // a full restart of getopt's state
    for (;;) {
        const int result =
            ::getopt_long(argc, arg_pointers.data(), short_options, long_options, nullptr);
        if (result == -1)
            break;
        if (result == '?' || result == ':')
            throw option_error(result, arg_pointers[optind - 1]);
        // optarg is null for an option without a value, and a string_view must not be built from a
        // null pointer.
        apply(options, result, optarg != nullptr ? std::string_view(optarg) : std::string_view());
    }
    // Returns before file names are asked for, so --help works alone. The loop has already run to
    // its end, so a bad option anywhere on the line is still reported instead of the help.
    if (options.help || options.version)
        return options;
    // Once the loop ends, the reordering has put all file names from optind on, in the order
    // given. A lone "-" counts as a file name for getopt, and so does whatever follows "--".
    const std::vector<std::string> positional(arg_pointers.begin() + optind,
                                              arg_pointers.begin() + argc);
    if (options.output_dir) {
        if (positional.empty())
            throw usage_error("expected the files or folders to convert into --output-dir");
        for (const std::string &input : positional)
            if (input == "-")
                throw usage_error("standard input cannot be converted into --output-dir; give "
                                  "INPUT and OUTPUT");
        options.inputs = positional;
        if (options.in_format)
            throw usage_error("--in-format describes standard input; it is not used with "
                              "--output-dir");
    } else if (positional.size() > 2) {
        // Taking the last for OUTPUT would let a glob (*.wav) replace a file.
        throw usage_error(std::to_string(positional.size()) +
                          " file names given: to convert several files, name a folder for "
                          "the results with --output-dir DIR (-o DIR)");
    } else if (positional.size() < 2) {
        throw usage_error("expected INPUT and OUTPUT, or files and folders with --output-dir "
                          "DIR (see --help)");
    } else {
        options.input = positional[0];
        options.output = positional[1];
    }
    if (options.quiet && options.verbose)
        throw usage_error("-q and -v cannot be used together");
    // Checked only when both are given. With one of them missing, the other depends on what the
    // input provides, which is not known yet.
    if (options.bits && options.encoding) {
        const bool floating = *options.encoding == Encoding::floating;
        if (floating && *options.bits < 32)
            throw usage_error("float samples are 32 or 64 bits, not " +
                              std::to_string(*options.bits));
        if (!floating && *options.bits == 64)
            throw usage_error("signed samples are 16, 24 or 32 bits; 64 is for -e float");
    }
    // With --output-dir, an --in-format has already been refused above. What is left is the
    // two-name form, where the raw format makes sense only for '-'.
    if (!options.output_dir && options.input != "-" && options.in_format)
        throw usage_error(
            "--in-format describes standard input; it is only used with '-' as INPUT");
    if (options.timeline_bound_ms && !options.glides.empty())
        throw usage_error("--nominal-timeline and --glide cannot be used together: a glide "
                          "leaves the nominal timeline on purpose");
    // Glides may be given in any order and come out sorted by time: 48000@2 followed by 44100@1
    // puts 44100 first. The sort is stable, so glides at the same time keep their command line
    // order.
    std::stable_sort(options.glides.begin(), options.glides.end(),
                     [](const Glide &a, const Glide &b) { return a.seconds < b.seconds; });
    return options;
}

namespace {

// text broken into lines of at most width columns at its spaces, each
// indented by indent spaces.
std::string wrapped(const std::string &text, size_t indent, size_t width) {
    std::string out, line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the space before the word. An empty line takes its word whatever the length, so
        // a word wider than the room left gets a line to itself and is not cut.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return out + std::string(indent, ' ') + line;
}

} // namespace

// The text is in two literals so that the list of output types can be put between them, indented
// by 26 to line up with the other descriptions. The second literal opens with a newline, which
// ends the last line wrapped() leaves open. The limits and defaults quoted here are typed by hand,
// such as the 5 ms of --nominal-timeline, so a change to the parsing above has to be repeated
// here.
std::string usage_text() {
    return R"(Usage: roduvivir32-convert [options] INPUT OUTPUT
       roduvivir32-convert [options] -o DIR INPUT... (files and folders)
       roduvivir32-convert            (no arguments: convert a built-in test signal)

Converts the sampling rate of an audio file with the roduvivir32 library.
INPUT is any file libsndfile reads (WAV, FLAC, AIFF, ...); OUTPUT gets the type
its extension names. '-' as INPUT reads standard input, of any type libsndfile
reads (the type is told from the stream), or raw PCM as --in-format gives it;
'-' as OUTPUT writes standard output, raw little-endian PCM unless -t names
another type that streams (au, flac, ...). Only an absent or regular OUTPUT is
replaced (when the result is complete); a symbolic link leads to its target,
and a device, named pipe or socket is written into, as a type that streams.

Options:
  -r, --rate HZ           output sampling rate (default: the input's)
  -b, --bits 16|24|32|64  output sample width (default: the input's); 64 is
                          float only, 16 and 24 signed only
  -e, --encoding signed|float
                          output sample encoding (default: the input's, with
                          float kept where the type holds it)
  -c, --channels N        1 or 2 for mono or stereo input (stereo is mixed to
                          mono, mono duplicated to stereo); files of 3 or
                          more channels keep their channel count
  -o, --output-dir DIR    convert every INPUT (a file, or a folder searched for
                          audio files) to the same relative path under DIR,
                          each in its own type unless -t says otherwise
  -j, --jobs N            with -o: convert N files at once (default: the cores)
  -n, --no-clobber        skip outputs that exist already
  -t, --type TYPE         output file type instead of OUTPUT's extension:
)" + wrapped(output_type_names(), 26, 80) + R"(
      --in-format K:HZ:N  '-' as INPUT is raw PCM: K is s16le, s24le (3 bytes)
                          or s32le, HZ the rate, N the channel count
      --glide HZ@SECONDS  from SECONDS into the input, take the input rate to be
                          HZ (the ratio glides over 20 ms); may be repeated
      --nominal-timeline[=MS]
                          keep every event within MS ms (default 5) of its
                          nominal time where the library's ratio is a few ppm
                          off, by rare input-rate trims, each a 20 ms glide
                          through the library's linear interpolator
      --dither            add TPDF dither when reducing the sample width
      --raw               write the library's output as it comes: leading
                          zeros and filter delay kept, tail not drained
  -q, --quiet             no progress bar, no notes, no summary
  -v, --verbose           report what was done (filter, taps, ratio, latency,
                          frames, speed)
  -h, --help              show this text
      --version           show the versions of the library and of libsndfile

Short options may be combined (-qr48000); long ones may be shortened while
they stay unambiguous (--rat 48000, --rate=48000). '--' ends the options, for
file names that start with '-'.

By default the output is aligned and complete, on the library's own timeline:
with the ratio the library realises for the pair (output frames per input
frame; -v shows it), it has round(input frames x ratio) frames, and an event
at input frame n appears at output frame n x ratio, within one frame. The
ratio is output rate / input rate exactly for pairs the filter tables serve;
other pairs step in 1/32768 of an input frame, which puts the ratio up to
15.26 x output rate / input rate ppm off (about 15 near 1:1).
--nominal-timeline keeps to output rate / input rate. Pairs one conversion
cannot reach (192000 to 11025 Hz) run in two stages through an intermediate
rate, which -v names.

Exit status: 0 on success, 1 when the conversion cannot be done (with -o: when
any file failed; the others are written), 2 for a bad command line. A failed
run leaves no output file behind. An input that ends before its header says
is converted as far as it goes, with a warning.

Examples:
  roduvivir32-convert -r 48000 in.wav out.wav
  roduvivir32-convert -r 44100 -b 16 --dither in-96k-24bit.flac out.flac
  roduvivir32-convert -r 48000 -o out/ a.wav b.flac music/
  roduvivir32-convert --in-format s16le:44100:2 -r 48000 - - < in.pcm > out.pcm
  some-decoder --wav in.xyz | roduvivir32-convert -r 48000 -t flac - - > out.flac
)";
}

} // namespace convert
