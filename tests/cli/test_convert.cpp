// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// End-to-end tests of roduvivir32-convert: every test makes its input with
// libsndfile, runs the real binary and checks the file (or pipe) it wrote
// against signals computed here in double precision.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "help_types.h"
#include "library_reference.h"
#include "work_folder.h"
#include "roduvivir32.h"

#ifndef RODUVIVIR32_CONVERT_BINARY
#error "RODUVIVIR32_CONVERT_BINARY must name the converter under test"
#endif

namespace {

namespace fs = std::filesystem;

constexpr double two_pi = 2.0 * std::numbers::pi;

// ---- Running the binary --------------------------------------------------

struct RunResult {
    int status = -1; // exit code, or 128 + signal
    std::string out;
    std::string err;
};

std::string slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spit(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes all of bytes into fd, or as much as a reader takes, and closes it.
void write_and_close(int fd, const std::string &bytes) {
    for (size_t done = 0; fd >= 0 && done < bytes.size();) {
        const ssize_t step = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (step <= 0)
            break;
        done += static_cast<size_t>(step);
    }
    ::close(fd);
}

// Each test works in a fresh directory (WorkFolderTest).
class CliTest : public WorkFolderTest {
  protected:

    // Where the converter's standard output goes.
    static constexpr int stdout_file = -1;   // a file, returned as RunResult::out
    static constexpr int stdout_closed = -2; // not open at all

    RunResult run(const std::vector<std::string> &args, const std::string &stdin_bytes = {}) {
        return finish(start(args, stdin_bytes));
    }

    // As run(), with pipes for standard input and output as in a shell
    // pipeline: a thread feeds stdin_bytes into one while the other is read.
    RunResult run_piped(const std::vector<std::string> &args, const std::string &stdin_bytes) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return {};
        ::signal(SIGPIPE, SIG_IGN); // the converter may stop reading early
        const pid_t pid = start(args, {}, out[1], in[0]);
        ::close(in[0]);
        ::close(out[1]);
        std::thread feeder([&] { write_and_close(in[1], stdin_bytes); });
        std::string got;
        char buffer[1 << 16];
        ssize_t step = 0;
        while ((step = ::read(out[0], buffer, sizeof buffer)) > 0)
            got.append(buffer, static_cast<size_t>(step));
        ::close(out[0]);
        feeder.join();
        RunResult result = finish(pid);
        result.out = got;
        return result;
    }

    // Starts the converter in the work directory with stdout_fd (or one of
    // the two above) as its standard output, and stdin_fd, if given, as
    // its standard input instead of a file holding stdin_bytes.
    pid_t start(const std::vector<std::string> &args, const std::string &stdin_bytes = {},
                int stdout_fd = stdout_file, int stdin_fd = -1) {
        const fs::path in = root_ / "stdin", out = root_ / "stdout", err = root_ / "stderr";
        spit(in, stdin_bytes);
        spit(out, "");
        // Another user runs the copy that let_run made, with the library
        // copied beside it.
        std::vector<std::string> argv_store{
            run_as_ ? (other_bin_ / "roduvivir32-convert").string() : RODUVIVIR32_CONVERT_BINARY};
        argv_store.insert(argv_store.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &a : argv_store)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_store;
        std::vector<char *> envp;
        if (run_as_) {
            for (char **e = environ; *e; ++e)
                if (std::string(*e).rfind("LD_LIBRARY_PATH=", 0) != 0)
                    env_store.emplace_back(*e);
            env_store.push_back("LD_LIBRARY_PATH=" + other_bin_.string());
            for (auto &e : env_store)
                envp.push_back(e.data());
            envp.push_back(nullptr);
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(work_.c_str()) != 0)
                ::_exit(127);
            ::dup2(stdin_fd >= 0 ? stdin_fd : ::open(in.c_str(), O_RDONLY), 0);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            if (stdout_fd == stdout_file)
                ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            else if (stdout_fd == stdout_closed)
                ::close(1); // last, so that no open above takes its place
            else
                ::dup2(stdout_fd, 1);
            if (run_as_ && (::setgroups(0, nullptr) != 0 || ::setgid(*run_as_) != 0 ||
                            ::setuid(*run_as_) != 0))
                ::_exit(126);
            ::execve(argv[0], argv.data(), run_as_ ? envp.data() : environ);
            ::_exit(127);
        }
        return pid;
    }

    // Lets `user` run the converter: the build tree may lie where only we can
    // enter (a checkout in a folder made by mktemp -d, mode 0700), so the
    // binary and the shared library it loads are copied into a folder of this
    // test that others may enter and read whatever the umask, and the work
    // directory is opened to them. Returns why that user still cannot run
    // it, or nothing when it can.
    std::optional<std::string> let_run(uid_t user) {
        other_bin_ = root_ / "bin";
        try {
            fs::create_directory(other_bin_);
            const std::pair<fs::path, fs::path> copies[] = {
                {RODUVIVIR32_CONVERT_BINARY, "roduvivir32-convert"},
                {RODUVIVIR32_LIBRARY_FILE, RODUVIVIR32_LIBRARY_SONAME}};
            for (const auto &[from, to] : copies) {
                fs::copy_file(from, other_bin_ / to, fs::copy_options::overwrite_existing);
                fs::permissions(other_bin_ / to, fs::perms(0755));
            }
            fs::permissions(root_, fs::perms(0755));
            fs::permissions(other_bin_, fs::perms(0755));
            fs::permissions(work_, fs::perms(0777));
        } catch (const fs::filesystem_error &e) {
            return std::string("cannot copy the converter where another user can reach it: ") +
                   e.what();
        }
        run_as_ = user;
        const RunResult r = run({"--version"});
        run_as_.reset();
        if (r.status != 0)
            return "user " + std::to_string(user) + " cannot run the converter copied to " +
                   other_bin_.string() + " (status " + std::to_string(r.status) + ") " + r.err;
        return std::nullopt;
    }

    RunResult finish(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        RunResult result;
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = slurp(root_ / "stdout");
        result.err = slurp(root_ / "stderr");
        return result;
    }

    std::optional<uid_t> run_as_; // the user (and group) the converter runs as, if not ours
    fs::path other_bin_;          // the copy of the converter that user runs (let_run)
};

// ---- Audio files -----------------------------------------------------------

// Samples as libsndfile's int interface sees them: left-justified 32-bit.
struct Audio {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<int32_t> samples;

    size_t frames() const {
        return channels == 0 ? 0 : samples.size() / static_cast<size_t>(channels);
    }
    double at(size_t frame, int channel) const {
        return samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)] /
               2147483648.0;
    }
    std::vector<double> channel(int c) const {
        std::vector<double> x(frames());
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = at(i, c);
        return x;
    }
};

void write_audio(const fs::path &path, int format, int rate, int channels,
                 const std::vector<int32_t> &samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    EXPECT_EQ(sf_writef_int(file, samples.data(), frames), frames);
    sf_close(file);
}

void write_float_audio(const fs::path &path, int format, int rate, int channels,
                       const std::vector<double> &samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    EXPECT_EQ(sf_writef_double(file, samples.data(), frames), frames);
    sf_close(file);
}

Audio read_audio(const fs::path &path) {
    Audio audio;
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return audio;
    }
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.format = info.format;
    // Block by block: a stream's header may not say how long it is. Float
    // samples are scaled by 2^31 here (libsndfile's int reading would not
    // scale them), rounded and clamped.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const bool floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    const size_t block = 4096 * static_cast<size_t>(info.channels);
    std::vector<int32_t> ints(block);
    std::vector<double> doubles(block);
    for (;;) {
        const sf_count_t got = floating ? sf_readf_double(file, doubles.data(), 4096)
                                        : sf_readf_int(file, ints.data(), 4096);
        if (got <= 0)
            break;
        for (size_t i = 0; i < static_cast<size_t>(got * info.channels); ++i) {
            const double scaled = std::nearbyint(doubles[i] * 2147483648.0);
            audio.samples.push_back(
                floating ? static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0))
                         : ints[i]);
        }
    }
    sf_close(file);
    return audio;
}

// x (full scale 1.0) rounded to a bits-wide integer, left-justified.
std::vector<int32_t> quantize(const std::vector<double> &x, int bits) {
    std::vector<int32_t> out(x.size());
    const double scale = std::ldexp(1.0, bits - 1);
    for (size_t i = 0; i < x.size(); ++i) {
        const double q = std::clamp(std::nearbyint(x[i] * scale), -scale, scale - 1.0);
        out[i] = static_cast<int32_t>(static_cast<int64_t>(q) << (32 - bits));
    }
    return out;
}

// Interleaved sines, one frequency per channel.
std::vector<double> tones(size_t frames, int rate, const std::vector<double> &freqs, double amp) {
    std::vector<double> x(frames * freqs.size());
    for (size_t n = 0; n < frames; ++n)
        for (size_t c = 0; c < freqs.size(); ++c)
            x[n * freqs.size() + c] = amp * std::sin(two_pi * freqs[c] * n / rate);
    return x;
}

// Largest difference between channel c of the output and amp x sin(2 pi f t)
// at the output rate, away from the edges where the input starts and stops
// abruptly.
double tone_error(const Audio &out, int c, double freq, double amp, double edge_seconds = 0.005) {
    const size_t edge = static_cast<size_t>(edge_seconds * out.rate);
    double worst = 0.0;
    for (size_t k = edge; k + edge < out.frames(); ++k)
        worst =
            std::max(worst, std::abs(out.at(k, c) - amp * std::sin(two_pi * freq * k / out.rate)));
    return worst;
}

// The library's input step per output frame, as input frames per `output`
// output frames: in/out exactly on pairs the filter tables serve and at equal
// rates; elsewhere in/out in 1/32768 of a frame, rounded half up.
struct Step {
    uint64_t input;
    uint64_t output;
};

Step library_step(uint32_t in_rate, uint32_t out_rate) {
    if (in_rate == out_rate || CheckTableRelation(in_rate, out_rate) != 0)
        return {in_rate, out_rate};
    return {(uint64_t{in_rate} * 65536 + out_rate) / (2 * uint64_t{out_rate}), 32768};
}

// round(in_frames x the library's ratio), halves up.
size_t aligned_length(size_t in_frames, uint32_t in_rate, uint32_t out_rate) {
    const Step step = library_step(in_rate, out_rate);
    return static_cast<size_t>((2 * in_frames * step.output + step.input) / (2 * step.input));
}

// Sub-frame location of the largest peak of x within [lo, hi): the maximum
// refined by a parabola through it and its neighbours.
double peak_location(const std::vector<double> &x, size_t lo, size_t hi) {
    hi = std::min(hi, x.size());
    size_t best = lo;
    for (size_t i = lo; i < hi; ++i)
        if (x[i] > x[best])
            best = i;
    if (best == 0 || best + 1 >= x.size())
        return static_cast<double>(best);
    const double a = x[best - 1], b = x[best], c = x[best + 1];
    const double denom = a - 2.0 * b + c;
    return best + (denom == 0.0 ? 0.0 : 0.5 * (a - c) / denom);
}

std::string subtype_name(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: return "PCM_16";
    case SF_FORMAT_PCM_24: return "PCM_24";
    case SF_FORMAT_PCM_32: return "PCM_32";
    case SF_FORMAT_FLOAT: return "FLOAT";
    case SF_FORMAT_DOUBLE: return "DOUBLE";
    default: return std::to_string(format & SF_FORMAT_SUBMASK);
    }
}

// Deterministic full-scale noise with both extremes in it.
std::vector<int32_t> noise(size_t count, int bits, uint32_t seed) {
    std::vector<int32_t> out(count);
    uint32_t state = seed;
    for (auto &v : out) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<int32_t>(state) >> (32 - bits) << (32 - bits);
    }
    out[0] = static_cast<int32_t>(INT32_MIN);
    out[1] = static_cast<int32_t>(INT32_MAX >> (32 - bits) << (32 - bits));
    return out;
}

// Interleaved samples (left-justified) as little-endian bytes of the width.
std::string le_bytes(const std::vector<int32_t> &samples, int bits) {
    std::string bytes;
    for (int32_t v : samples)
        for (int b = 4 - bits / 8; b < 4; ++b)
            bytes.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * b)));
    return bytes;
}

// Arguments as they would be typed, for traces.
std::string command_line(const std::vector<std::string> &args) {
    std::string line;
    for (const auto &arg : args)
        line += " " + arg;
    return line;
}

// A command line and what it must end with: the exit status and a part of
// the message on standard error.
struct CommandCase {
    std::vector<std::string> args;
    int status;
    const char *message;
};

// ---- Formats and widths ----------------------------------------------------

TEST_F(CliTest, EveryInputFormatAndOutputWidth) {
    struct Case {
        int in_format;
        const char *in_name;
        const char *bits; // "" for the default
        const char *out_name;
        int out_subtype;
    };
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "a.wav", "", "b.wav", SF_FORMAT_PCM_16},   // format 0
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "a.wav", "24", "b.wav", SF_FORMAT_PCM_24}, // format 1
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "a.wav", "32", "b.wav", SF_FORMAT_PCM_32},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "a.wav", "", "b.wav", SF_FORMAT_PCM_24}, // format 2
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "a.wav", "16", "b.wav", SF_FORMAT_PCM_16},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "a.wav", "", "b.wav", SF_FORMAT_PCM_32}, // format 3
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "a.wav", "24", "b.wav", SF_FORMAT_PCM_24},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "a.wav", "", "b.wav", SF_FORMAT_FLOAT}, // format 3
        {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "a.wav", "16", "b.wav", SF_FORMAT_PCM_16},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "a.flac", "", "b.flac", SF_FORMAT_PCM_16},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "a.flac", "", "b.aiff", SF_FORMAT_PCM_24},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "a.aiff", "16", "b.flac", SF_FORMAT_PCM_16},
        // FLAC holds no 32-bit samples: the default narrows to 24 bits.
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, "a.wav", "", "b.flac", SF_FORMAT_PCM_24},
    };
    const int in_rate = 44100, out_rate = 48000;
    const size_t frames = 4410;
    const double amp = 0.5;
    const std::vector<double> freqs{1000.0, 1500.0};
    const auto signal = tones(frames, in_rate, freqs, amp);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.in_name) + " " + subtype_name(c.in_format) + " -b '" + c.bits +
                     "' -> " + c.out_name);
        const int subtype = c.in_format & SF_FORMAT_SUBMASK;
        const bool floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
        const int in_bits = subtype == SF_FORMAT_PCM_16   ? 16
                            : subtype == SF_FORMAT_PCM_24 ? 24
                                                          : 32;
        if (floating)
            write_float_audio(at(c.in_name), c.in_format, in_rate, 2, signal);
        else
            write_audio(at(c.in_name), c.in_format, in_rate, 2, quantize(signal, in_bits));
        std::vector<std::string> args{"-q", "-r", std::to_string(out_rate)};
        if (*c.bits != '\0')
            args.insert(args.end(), {"-b", c.bits});
        args.insert(args.end(), {c.in_name, c.out_name});
        const RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio out = read_audio(at(c.out_name));
        EXPECT_EQ(out.format & SF_FORMAT_SUBMASK, c.out_subtype);
        EXPECT_EQ(out.rate, out_rate);
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.frames(), aligned_length(frames, in_rate, out_rate));
        // A misalignment of a tenth of a frame would already cost about 0.01.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT(tone_error(out, ch, freqs[ch], amp), 5e-4) << "channel " << ch;
        fs::remove(at(c.in_name));
        fs::remove(at(c.out_name));
    }
}

TEST_F(CliTest, FloatInputStaysFloatUnlessToldOtherwise) {
    struct Case {
        int in_subtype;
        std::vector<std::string> options;
        const char *output;
        int out_subtype;
        const char *note; // "" for none
    };
    const Case cases[] = {
        {SF_FORMAT_FLOAT, {}, "out.wav", SF_FORMAT_FLOAT, ""},
        {SF_FORMAT_DOUBLE, {}, "out.wav", SF_FORMAT_DOUBLE, ""},
        {SF_FORMAT_FLOAT, {"-b", "32"}, "out.wav", SF_FORMAT_FLOAT, ""},
        {SF_FORMAT_FLOAT, {"-e", "signed"}, "out.wav", SF_FORMAT_PCM_32, ""},
        {SF_FORMAT_DOUBLE, {"-b", "24"}, "out.wav", SF_FORMAT_PCM_24, ""},
        {SF_FORMAT_FLOAT, {"-b", "64"}, "out.au", SF_FORMAT_DOUBLE, ""},
        // Integer input becomes float when asked (format 1 for 16 bits).
        {SF_FORMAT_PCM_16, {"-e", "float"}, "out.wav", SF_FORMAT_FLOAT, ""},
        {SF_FORMAT_PCM_24, {"-b", "64"}, "out.caf", SF_FORMAT_DOUBLE, ""},
        // A type that cannot hold the input's samples gets the nearest it can.
        {SF_FORMAT_FLOAT, {}, "out.flac", SF_FORMAT_PCM_24,
         "note: the output type cannot hold 32-bit float; wrote 24-bit PCM"},
        {SF_FORMAT_DOUBLE, {}, "out.sf", SF_FORMAT_FLOAT,
         "note: the output type cannot hold 64-bit float; wrote 32-bit float"},
        {SF_FORMAT_FLOAT, {"-e", "signed"}, "out.flac", SF_FORMAT_PCM_24,
         "note: the output type cannot hold 32-bit PCM; wrote 24-bit PCM"},
    };
    const auto x = tones(4410, 44100, {1000.0, 1500.0}, 0.5);
    for (const Case &c : cases) {
        SCOPED_TRACE(subtype_name(c.in_subtype) + command_line(c.options) + " -> " + c.output);
        if (c.in_subtype == SF_FORMAT_FLOAT || c.in_subtype == SF_FORMAT_DOUBLE)
            write_float_audio(at("in.wav"), SF_FORMAT_WAV | c.in_subtype, 44100, 2, x);
        else
            write_audio(at("in.wav"), SF_FORMAT_WAV | c.in_subtype, 44100, 2,
                        quantize(x, c.in_subtype == SF_FORMAT_PCM_16 ? 16 : 24));
        std::vector<std::string> args{"-r", "48000"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"in.wav", c.output});
        const RunResult r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("note:") == std::string::npos, *c.note == '\0') << r.err;
        EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
        const Audio out = read_audio(at(c.output));
        EXPECT_EQ(out.format & SF_FORMAT_SUBMASK, c.out_subtype);
        ASSERT_EQ(out.frames(), aligned_length(4410, 44100, 48000));
        // Float output is the library's samples scaled by 2^-31: full scale
        // stays full scale.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT(tone_error(out, ch, ch == 0 ? 1000.0 : 1500.0, 0.5), 5e-4) << ch;
        fs::remove(at(c.output));
    }
}

TEST_F(CliTest, EveryTypeTheHelpListsIsWrittenAndReadsBack) {
    // Equal rates pass 16-bit mono through unchanged, so each file must
    // hold the input's samples exactly. Mono 16-bit at 16000 Hz is what
    // every listed type can hold.
    const auto in = noise(4000, 16, 77u);
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, in);
    const auto types = listed_types(run({"--help"}).out);
    for (const char *expected : {"wav", "wave", "flac", "aiff", "aif", "aifc", "caf", "au", "raw"})
        EXPECT_NE(std::find(types.begin(), types.end(), expected), types.end()) << expected;
    for (const std::string &type : types) {
        SCOPED_TRACE(type);
        for (const bool by_extension : {true, false}) {
            const std::string out = by_extension ? "out." + type : "out";
            std::vector<std::string> args{"-q", "in.wav", out};
            if (!by_extension)
                args.insert(args.begin(), {"-t", type});
            const RunResult r = run(args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(listing(), (std::vector<std::string>{"in.wav", out})) << "stray files";
            if (type == "raw") {
                EXPECT_TRUE(slurp(at(out)) == le_bytes(in, 16));
            } else {
                const Audio got = read_audio(at(out));
                EXPECT_EQ(got.rate, 16000);
                EXPECT_TRUE(got.samples == in);
            }
            fs::remove(at(out));
        }
    }
}

// ---- Length and alignment ---------------------------------------------------

struct RatePair {
    int in_rate;
    int out_rate;
};

// Table-served and arbitrary-ratio pairs, up and down, near the reach of
// the library's downsampling, and equal rates.
const RatePair rate_pairs[] = {
    {44100, 48000}, {48000, 44100}, {8000, 48000},  {48000, 8000}, {44100, 1500},
    {44100, 96001}, {96001, 44100}, {22050, 44101}, {50000, 3500}, {44100, 44100},
};

struct InputWidth {
    int format;
    const char *bits; // output width
};

// The library's four formats: 16/16, 16/32, 24/32 and 32/32.
const InputWidth input_widths[] = {
    {SF_FORMAT_PCM_16, "16"},
    {SF_FORMAT_PCM_16, "24"},
    {SF_FORMAT_PCM_24, "24"},
    {SF_FORMAT_FLOAT, "32"},
};

void write_test_input(const fs::path &path, int subtype, int rate, int channels,
                      const std::vector<double> &x) {
    if (subtype == SF_FORMAT_FLOAT)
        write_float_audio(path, SF_FORMAT_WAV | subtype, rate, channels, x);
    else
        write_audio(path, SF_FORMAT_WAV | subtype, rate, channels,
                    quantize(x, subtype == SF_FORMAT_PCM_16 ? 16 : 24));
}

TEST_F(CliTest, ImpulsesLandAtTheirInputTimeAndLengthFollowsTheRatio) {
    const size_t frames = 3001;
    const size_t impulses[] = {700, 2100};
    std::vector<double> x(frames, 0.0);
    for (size_t t : impulses)
        x[t] = 0.5;
    for (const RatePair &pair : rate_pairs) {
        for (const InputWidth &width : input_widths) {
            SCOPED_TRACE(std::to_string(pair.in_rate) + " -> " + std::to_string(pair.out_rate) +
                         " Hz, " + subtype_name(width.format) + " -> " + width.bits + " bits");
            write_test_input(at("in.wav"), width.format, pair.in_rate, 1, x);
            const RunResult r = run(
                {"-q", "-r", std::to_string(pair.out_rate), "-b", width.bits, "in.wav", "out.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            const Audio out = read_audio(at("out.wav"));
            ASSERT_EQ(out.frames(), aligned_length(frames, pair.in_rate, pair.out_rate));
            const double scale = double(pair.out_rate) / pair.in_rate;
            const auto y = out.channel(0);
            for (size_t t : impulses) {
                const double expected = t * scale;
                const double reach = 3.0 + 10.0 * scale; // well inside the gap between impulses
                const double found =
                    peak_location(y, static_cast<size_t>(std::max(0.0, expected - reach)),
                                  static_cast<size_t>(expected + reach));
                // Whole output frames can leave up to half a frame on the
                // arbitrary-ratio path; a frame's slip would show as 1.
                EXPECT_NEAR(found, expected, 0.6) << "impulse at input frame " << t;
            }
        }
    }
}

TEST_F(CliTest, DrainedTailCarriesTheLastInputFrame) {
    // The drained output must be what the same input followed by silence
    // gives, cut to length; without the drain it would stop about the
    // filter's reach early and the impulse on the last frame would be lost.
    const size_t frames = 2000, reference = 1000;
    std::vector<double> x(frames, 0.0);
    x[reference] = 0.5;
    x[frames - 1] = 0.5;
    std::vector<double> padded(x);
    padded.resize(frames + 3000, 0.0);
    const RatePair pairs[] = {{44100, 48000}, {48000, 44100}, {44100, 96001}, {96001, 44100}};
    for (const RatePair &pair : pairs) {
        for (const InputWidth &width : {input_widths[0], input_widths[3]}) {
            SCOPED_TRACE(std::to_string(pair.in_rate) + " -> " + std::to_string(pair.out_rate) +
                         " Hz, " + subtype_name(width.format));
            write_test_input(at("in.wav"), width.format, pair.in_rate, 1, x);
            write_test_input(at("padded.wav"), width.format, pair.in_rate, 1, padded);
            const std::string rate = std::to_string(pair.out_rate);
            RunResult r = run({"-q", "-r", rate, "-b", width.bits, "in.wav", "out.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            r = run({"-q", "-r", rate, "-b", width.bits, "padded.wav", "longer.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            const Audio out = read_audio(at("out.wav")), longer = read_audio(at("longer.wav"));
            ASSERT_EQ(out.frames(), aligned_length(frames, pair.in_rate, pair.out_rate));
            ASSERT_GT(longer.frames(), out.frames());
            EXPECT_TRUE(std::equal(out.samples.begin(), out.samples.end(), longer.samples.begin()));

            const auto y = out.channel(0);
            const double scale = double(pair.out_rate) / pair.in_rate;
            const double reach = 3.0 + 10.0 * scale;
            const auto peak_near = [&](double t) {
                const auto lo = static_cast<size_t>(std::max(0.0, t - reach));
                const auto hi = std::min(y.size(), static_cast<size_t>(t + reach));
                return *std::max_element(y.begin() + static_cast<std::ptrdiff_t>(lo),
                                         y.begin() + static_cast<std::ptrdiff_t>(hi));
            };
            EXPECT_GT(peak_near((frames - 1) * scale), 0.3 * peak_near(reference * scale));
        }
    }
}

// The library's own output for mono samples of its input width (16-bit
// values for pcm_format 0, 32-bit for 3), fed in blocks and then silence
// until `frames` output frames have come, as values of its output width.
std::vector<int32_t> library_output(const std::vector<int32_t> &in, uint32_t in_rate,
                                    uint32_t out_rate, uint32_t pcm_format, size_t frames) {
    Zelvor_Param param{in_rate, 1, out_rate, 1, pcm_format};
    uint32_t size = 0, scratch = 0;
    Zelvor_GetBufferSize(&size, &scratch, &param);
    std::vector<uint64_t> work(size / 8 + 1);
    void *handle = nullptr;
    EXPECT_EQ(Zelvor_Open(&handle, work.data(), &param), 0);
    const bool narrow = pcm_format == ZELVOR_PCM_S16;
    const size_t block = 4096, sample = narrow ? 2 : 4;
    std::vector<unsigned char> in_bytes(block * sample), out_bytes(4 * block * sample);
    std::vector<int32_t> out;
    for (size_t pos = 0; out.size() < frames;) {
        const size_t n = std::min(block, in.size() - std::min(in.size(), pos));
        std::fill(in_bytes.begin(), in_bytes.end(), 0);
        for (size_t i = 0; i < n; ++i) {
            if (narrow)
                reinterpret_cast<int16_t *>(in_bytes.data())[i] =
                    static_cast<int16_t>(in[pos + i]);
            else
                reinterpret_cast<int32_t *>(in_bytes.data())[i] = in[pos + i];
        }
        uint32_t in_count = static_cast<uint32_t>(block * sample);
        uint32_t out_count = static_cast<uint32_t>(out_bytes.size());
        const int32_t used = Zelvor_Process(handle, nullptr, in_bytes.data(), &in_count,
                                            out_bytes.data(), &out_count);
        EXPECT_EQ(static_cast<size_t>(used), block * sample) << "a block not consumed whole";
        for (size_t i = 0; i < out_count / sample; ++i)
            out.push_back(narrow ? reinterpret_cast<const int16_t *>(out_bytes.data())[i]
                                 : reinterpret_cast<const int32_t *>(out_bytes.data())[i]);
        pos += block;
    }
    out.resize(frames);
    return out;
}

// Ten minutes of audio per case: a test of its own, run only where time allows.
class TenMinuteCliTest : public CliTest {};

TEST_F(TenMinuteCliTest, ArbitraryPairsFollowTheLibrarysStepOverTenMinutes) {
    // On these pairs the library's step, in/out rounded to 1/32768 of a
    // frame, runs 5 to 13 ppm off the nominal ratio: 150 to 350 output frames
    // over ten minutes. By default the output follows the library (its length,
    // every click and every sample); --nominal-timeline keeps the clicks
    // within its bound of the nominal time through a few input-rate trims.
    struct Case {
        uint32_t in_rate, out_rate;
        const char *timeline; // the --nominal-timeline option
        double bound_ms;
    };
    const Case cases[] = {{48000, 44056, "--nominal-timeline", 5.0},
                          {44100, 47952, "--nominal-timeline=1", 1.0},
                          {48000, 48010, "--nominal-timeline=1", 1.0}};
    for (const Case &c : cases) {
        const size_t frames = 600 * size_t{c.in_rate};
        std::vector<size_t> clicks;
        for (size_t t = 0; t < 600; t += 10)
            clicks.push_back(t * c.in_rate + 1234);
        clicks.push_back(frames - c.in_rate / 100); // 10 ms before the end
        const Step step = library_step(c.in_rate, c.out_rate);
        ASSERT_EQ(step.output, 32768u) << "not an arbitrary-ratio pair";
        // Input frame n lands at output frame (n + 1) / step - lead, the lead
        // being the frames before input time 0 rounded to a whole frame.
        const double per_input = 32768.0 / double(step.input);
        const double lead = std::floor(per_input + 0.5);
        const double nominal = double(c.out_rate) / c.in_rate;
        const double drift = std::abs(per_input - nominal) * double(frames);
        const double bound = c.bound_ms * c.out_rate / 1000.0;
        ASSERT_GT(drift, bound) << "the case would need no trim";
        for (const int bits : {16, 32}) {
            SCOPED_TRACE(std::to_string(c.in_rate) + " -> " + std::to_string(c.out_rate) +
                         " Hz, " + std::to_string(bits) + "-bit");
            // Clicks at half scale, as the library takes them and as the
            // file holds them (left-justified).
            const int shift = 32 - bits;
            std::vector<int32_t> in(frames, 0), file(frames, 0);
            for (size_t n : clicks) {
                in[n] = 1 << (bits - 2);
                file[n] = 1 << 30;
            }
            write_audio(at("in.wav"),
                        SF_FORMAT_WAV | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_32),
                        int(c.in_rate), 1, file);
            file = {};
            const std::string rate = std::to_string(c.out_rate);
            const auto peak_near = [](const std::vector<double> &y, double at, double reach) {
                const auto lo = static_cast<size_t>(std::max(0.0, at - reach));
                return peak_location(y, lo, static_cast<size_t>(at + reach + 1));
            };

            RunResult r = run({"-q", "-r", rate, "in.wav", "out.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            const Audio out = read_audio(at("out.wav"));
            ASSERT_EQ(out.frames(), aligned_length(frames, c.in_rate, c.out_rate));
            const auto y = out.channel(0);
            for (size_t n : clicks) {
                const double expected = double(n + 1) * per_input - lead;
                EXPECT_NEAR(peak_near(y, expected, 8.0), expected, 0.5)
                    << "click at input frame " << n;
            }
            // Every sample is the library's own at the pair.
            const uint32_t format = bits == 16 ? ZELVOR_PCM_S16 : ZELVOR_PCM_S32;
            const size_t zeros = ((std::max<uint64_t>(step.input, 32768) * 70) >> 16) + 2;
            const size_t skip = zeros + static_cast<size_t>(lead);
            auto library = library_output(in, c.in_rate, c.out_rate, format, skip + out.frames());
            size_t differ = out.frames();
            for (size_t k = 0; k < out.frames() && differ == out.frames(); ++k)
                if (out.samples[k] != int32_t(uint32_t(library[skip + k]) << shift))
                    differ = k;
            EXPECT_EQ(differ, out.frames()) << "first sample that is not the library's";
            library = {};

            r = run({"-v", c.timeline, "-r", rate, "in.wav", "nominal.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            const Audio kept = read_audio(at("nominal.wav"));
            const double nominal_length = std::floor(double(frames) * nominal + 0.5);
            EXPECT_LE(std::abs(double(kept.frames()) - nominal_length), bound);
            const auto z = kept.channel(0);
            double worst = 0.0;
            for (size_t n : clicks) {
                const double expected = double(n) * nominal;
                const double found = peak_near(z, expected, bound + 8.0);
                worst = std::max(worst, std::abs(found - expected));
            }
            // A tenth of a frame for finding the peak between whole frames.
            EXPECT_LE(worst, bound + 0.1);
            EXPECT_GT(worst, bound / 2) << "the output did not use the bound it had";
            // The trims swing the output from one edge of the bound to the
            // other: each pair of changes takes up twice the bound of drift.
            const auto changes_at = r.err.find("input-rate change");
            ASSERT_NE(changes_at, std::string::npos) << r.err;
            const size_t changes = std::stoul(r.err.substr(r.err.rfind(": ", changes_at) + 2));
            EXPECT_GE(changes, 1u);
            EXPECT_LE(double(changes), 2 * std::ceil(drift / (2 * bound)) + 1) << r.err;
        }
    }
}

TEST_F(CliTest, EqualRatesPassTheInputThroughUnchanged) {
    // Equal rates run the linear interpolator (16-bit) or the bypass copy
    // (32-bit formats) at a whole-frame position: aligned, the output is the
    // input, also when 16-bit input is written wider.
    struct Case {
        int subtype;
        int bits;
        const char *out_bits;
        int channels;
    };
    // Float samples with no more significant bits than the float holds (24,
    // 53) come out as they went in.
    const Case cases[] = {{SF_FORMAT_PCM_16, 16, "16", 1}, {SF_FORMAT_PCM_16, 16, "16", 2},
                          {SF_FORMAT_PCM_16, 16, "24", 2}, {SF_FORMAT_PCM_24, 24, "24", 2},
                          {SF_FORMAT_PCM_32, 32, "32", 1}, {SF_FORMAT_PCM_16, 16, "16", 5},
                          {SF_FORMAT_PCM_24, 24, "24", 8}, {SF_FORMAT_FLOAT, 24, "32", 2},
                          {SF_FORMAT_DOUBLE, 32, "64", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(subtype_name(c.subtype) + " -> " + c.out_bits + " bits, " +
                     std::to_string(c.channels) + " channels");
        const auto in = noise(3000 * static_cast<size_t>(c.channels), c.bits, 1234u);
        if (c.subtype == SF_FORMAT_FLOAT || c.subtype == SF_FORMAT_DOUBLE) {
            std::vector<double> x(in.size());
            for (size_t i = 0; i < in.size(); ++i)
                x[i] = in[i] / 2147483648.0;
            write_float_audio(at("in.wav"), SF_FORMAT_WAV | c.subtype, 32000, c.channels, x);
        } else {
            write_audio(at("in.wav"), SF_FORMAT_WAV | c.subtype, 32000, c.channels, in);
        }
        const RunResult r = run({"-q", "-b", c.out_bits, "in.wav", "out.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio out = read_audio(at("out.wav"));
        EXPECT_EQ(out.rate, 32000);
        if (c.subtype == SF_FORMAT_FLOAT || c.subtype == SF_FORMAT_DOUBLE) {
            EXPECT_EQ(out.format & SF_FORMAT_SUBMASK, c.subtype);
        }
        EXPECT_TRUE(out.samples == in)
            << "first difference at sample "
            << std::mismatch(out.samples.begin(), out.samples.end(), in.begin(), in.end()).first -
                   out.samples.begin();
    }
}

TEST_F(CliTest, RawKeepsTheLibrarysLeadAndTheAlignedOutputIsASliceOfIt) {
    const size_t frames = 2205;
    const auto signal = tones(frames, 44100, {1000.0, 1500.0}, 0.5);
    std::vector<double> x(signal);
    for (size_t n = 0; n < frames; ++n) // a cosine, so that the first input frame is not 0
        x[2 * n] = 0.5 * std::cos(two_pi * 1000.0 * n / 44100);
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, quantize(x, 16));
    ASSERT_EQ(run({"-q", "-r", "48000", "in.wav", "aligned.wav"}).status, 0);
    const RunResult r = run({"-q", "--raw", "-r", "48000", "in.wav", "raw.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio aligned = read_audio(at("aligned.wav")), raw = read_audio(at("raw.wav"));
    ASSERT_EQ(raw.channels, 2);
    EXPECT_EQ(raw.samples[0], 0) << "the library's output starts with zero frames";
    EXPECT_NE(raw.frames(), aligned.frames());
    // The aligned output is the raw output from some frame on, plus the drained tail.
    size_t offset = 1;
    const auto slice_at = [&](size_t d) {
        return std::equal(raw.samples.begin() + static_cast<std::ptrdiff_t>(2 * d),
                          raw.samples.end(), aligned.samples.begin());
    };
    while (offset < 200 && !slice_at(offset))
        ++offset;
    EXPECT_LT(offset, 200u);
    EXPECT_LT(raw.frames() - offset, aligned.frames()) << "--raw does not drain the tail";
}

// ---- Channels -----------------------------------------------------------------

TEST_F(CliTest, OneToEightChannelsEachKeepTheirOwnSignal) {
    const size_t frames = 2205;
    for (int channels = 1; channels <= 8; ++channels) {
        std::vector<double> freqs, amps;
        for (int c = 0; c < channels; ++c)
            freqs.push_back(400.0 + 300.0 * c);
        // Per-channel amplitude too, so that swapped channels cannot pass.
        auto x = tones(frames, 44100, freqs, 1.0);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] *= 0.2 + 0.05 * static_cast<double>(i % static_cast<size_t>(channels));
        for (const InputWidth &width : {input_widths[0], input_widths[2]}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + subtype_name(width.format));
            write_test_input(at("in.wav"), width.format, 44100, channels, x);
            const RunResult r = run({"-q", "-r", "48000", "in.wav", "out.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            const Audio out = read_audio(at("out.wav"));
            ASSERT_EQ(out.channels, channels);
            ASSERT_EQ(out.frames(), aligned_length(frames, 44100, 48000));
            for (int c = 0; c < channels; ++c)
                EXPECT_LT(tone_error(out, c, freqs[static_cast<size_t>(c)], 0.2 + 0.05 * c), 5e-4)
                    << "channel " << c;
        }
    }
}

// What the library gives for `channels` interleaved channels of samples
// (values of the format's input width) as it comes, and for one frame of
// silence after them: one instance for one or two channels, the multichannel
// wrapper for more.
std::vector<int32_t> wrapper_output(const std::vector<int32_t> &in, uint32_t channels,
                                    uint32_t in_rate, uint32_t out_rate, uint32_t pcm_format) {
    const size_t isz = reference::input_sample_bytes(pcm_format);
    const size_t osz = reference::output_sample_bytes(pcm_format);
    reference::Bytes bytes(in.size() * isz);
    for (size_t i = 0; i < in.size(); ++i) {
        if (isz == 2) {
            const auto v = static_cast<int16_t>(in[i]);
            std::memcpy(bytes.data() + 2 * i, &v, 2);
        } else {
            std::memcpy(bytes.data() + 4 * i, &in[i], 4);
        }
    }
    const reference::Bytes raw =
        reference::library_output(out_rate, channels, pcm_format, {{in_rate, &bytes}}, 1);
    std::vector<int32_t> out(raw.size() / osz);
    for (size_t i = 0; i < out.size(); ++i) {
        if (osz == 2) {
            int16_t w = 0;
            std::memcpy(&w, raw.data() + 2 * i, 2);
            out[i] = w;
        } else {
            std::memcpy(&out[i], raw.data() + 4 * i, 4);
        }
    }
    return out;
}

TEST_F(CliTest, AnyChannelCountConvertsInGroupsOfEightThroughTheWrapper) {
    const size_t frames = 6000;
    // 6 and 8 run as one wrapper, as they always have; 9 leaves one channel
    // for a mono instance; 12, 16 and 24 are 7.1.4, 9.1.6 or third-order
    // ambisonics, and 3 x 8.
    for (uint32_t channels : {6u, 8u, 9u, 12u, 16u, 24u}) {
        for (const int bits : {16, 24}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(bits) + "-bit");
            const std::vector<int32_t> in = noise(frames * channels, bits, 7 + channels);
            write_audio(at("in.wav"), SF_FORMAT_WAV | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24),
                        44100, static_cast<int>(channels), in);
            const RunResult r = run({"-q", "--raw", "-r", "48000", "in.wav", "out.wav"});
            ASSERT_EQ(r.status, 0) << r.err;
            const Audio out = read_audio(at("out.wav"));
            ASSERT_EQ(out.channels, static_cast<int>(channels));
            const uint32_t format = bits == 16 ? ZELVOR_PCM_S16 : ZELVOR_PCM_S24_IN_32;
            const int out_shift = bits == 16 ? 16 : 0; // read back left-justified
            for (uint32_t first = 0; first < channels; first += 8) {
                const uint32_t count = std::min(8u, channels - first);
                SCOPED_TRACE("channels " + std::to_string(first) + " to " +
                             std::to_string(first + count - 1));
                std::vector<int32_t> group_in;
                for (size_t f = 0; f < frames; ++f)
                    for (uint32_t c = first; c < first + count; ++c)
                        group_in.push_back(in[f * channels + c] >> (32 - bits));
                const std::vector<int32_t> expected =
                    wrapper_output(group_in, count, 44100, 48000, format);
                ASSERT_GE(expected.size() / count, out.frames());
                size_t mismatches = 0;
                for (size_t f = 0; f < out.frames(); ++f)
                    for (uint32_t c = 0; c < count; ++c) {
                        const int32_t got = out.samples[f * channels + first + c] >> out_shift;
                        // The library's full-scale 32-bit output, rounded
                        // to 24 bits (halves up) and clamped.
                        const int64_t wide = expected[f * count + c];
                        const int32_t want =
                            bits == 16 ? expected[f * count + c]
                                       : static_cast<int32_t>(
                                             std::min<int64_t>((wide + 128) >> 8, 0x7fffff) << 8);
                        mismatches += got != want;
                    }
                EXPECT_EQ(mismatches, 0u);
            }
        }
    }
}

TEST_F(CliTest, PairsBeyondOneConversionRunInTwoStages) {
    struct Case {
        int in_rate, out_rate, mid_rate;
    };
    // The intermediate rates the two stages take, both table-served.
    for (const Case c : {Case{192000, 11025, 176400}, Case{352800, 11025, 264600}}) {
        SCOPED_TRACE(std::to_string(c.in_rate) + " to " + std::to_string(c.out_rate));
        const size_t frames = static_cast<size_t>(c.in_rate) / 4;
        write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.in_rate, 2,
                    quantize(tones(frames, c.in_rate, {1000.0, 3000.0}, 0.5), 16));
        const std::string out = std::to_string(c.out_rate), mid = std::to_string(c.mid_rate);
        RunResult r = run({"-v", "-r", out, "in.wav", "out.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("  stages:  two, as one conversion cannot reach the pair: " +
                             std::to_string(c.in_rate) + " Hz to " + mid +
                             " Hz (table-driven polyphase filter, format 1) to " + out +
                             " Hz (table-driven polyphase filter, format 3), the intermediate "
                             "at 32 bits"),
                  std::string::npos)
            << r.err;
        // The same as the two conversions one after the other, the first to
        // 32 bits, the second rounding to the input's 16.
        ASSERT_EQ(run({"-q", "-r", mid, "-b", "32", "in.wav", "mid.wav"}).status, 0);
        ASSERT_EQ(run({"-q", "-r", out, "-b", "16", "mid.wav", "two.wav"}).status, 0);
        const Audio got = read_audio(at("out.wav")), two = read_audio(at("two.wav"));
        EXPECT_EQ(got.rate, c.out_rate);
        EXPECT_EQ(got.frames(), aligned_length(aligned_length(frames, c.in_rate, c.mid_rate),
                                               c.mid_rate, c.out_rate));
        EXPECT_TRUE(got.samples == two.samples);
        EXPECT_LT(tone_error(got, 0, 1000.0, 0.5), 1e-3);
        EXPECT_LT(tone_error(got, 1, 3000.0, 0.5), 1e-3);
        // Glides change the first stage's timing under the second: refused.
        r = run({"-q", "-r", out, "--glide", std::to_string(c.in_rate - 1000) + "@0.1", "in.wav",
                 "glide.wav"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("which is converted in two stages (through " + mid + " Hz)"),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(CliTest, StereoMixesToMonoAndMonoDuplicatesToStereo) {
    const size_t frames = 2205;
    for (const InputWidth &width : {input_widths[0], input_widths[3]}) {
        SCOPED_TRACE(subtype_name(width.format));
        write_test_input(at("stereo.wav"), width.format, 44100, 2,
                         tones(frames, 44100, {1000.0, 1000.0}, 0.4));
        ASSERT_EQ(run({"-q", "-r", "48000", "-c", "1", "stereo.wav", "mono.wav"}).status, 0);
        const Audio mono = read_audio(at("mono.wav"));
        ASSERT_EQ(mono.channels, 1);
        EXPECT_LT(tone_error(mono, 0, 1000.0, 0.4), 5e-4);

        // Opposite channels mix to silence.
        auto opposite = tones(frames, 44100, {1000.0, 1000.0}, 0.4);
        for (size_t n = 0; n < frames; ++n)
            opposite[2 * n + 1] = -opposite[2 * n];
        write_test_input(at("stereo.wav"), width.format, 44100, 2, opposite);
        ASSERT_EQ(run({"-q", "-r", "48000", "-c", "1", "stereo.wav", "mono.wav"}).status, 0);
        EXPECT_LT(tone_error(read_audio(at("mono.wav")), 0, 1000.0, 0.0), 1e-4);

        write_test_input(at("mono.wav"), width.format, 44100, 1,
                         tones(frames, 44100, {700.0}, 0.4));
        ASSERT_EQ(run({"-q", "-r", "48000", "-c", "2", "mono.wav", "stereo.wav"}).status, 0);
        const Audio stereo = read_audio(at("stereo.wav"));
        ASSERT_EQ(stereo.channels, 2);
        EXPECT_EQ(stereo.channel(0), stereo.channel(1));
        EXPECT_LT(tone_error(stereo, 0, 700.0, 0.4), 5e-4);
    }
}

// ---- Glide ----------------------------------------------------------------------

// Frame positions of the upward zero crossings of x in [lo, hi), located by
// linear interpolation.
std::vector<double> upward_crossings(const std::vector<double> &x, size_t lo, size_t hi) {
    std::vector<double> crossings;
    for (size_t i = std::max<size_t>(lo, 1); i < std::min(hi, x.size()); ++i)
        if (x[i - 1] < 0.0 && x[i] >= 0.0)
            crossings.push_back(double(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    return crossings;
}

// Frequency of x between from and to seconds, from its zero crossings.
double frequency(const std::vector<double> &x, int rate, double from, double to) {
    const auto crossings =
        upward_crossings(x, static_cast<size_t>(from * rate), static_cast<size_t>(to * rate));
    if (crossings.size() < 2)
        return 0.0;
    return (crossings.size() - 1) * double(rate) / (crossings.back() - crossings.front());
}

TEST_F(CliTest, GlideChangesTheRateFromItsPointOnAndDrainsToTheEnd) {
    // One second of a 1 kHz tone at 44100 Hz, declared 48000 Hz from 0.5 s
    // on: the second half plays faster, at 1000 x 48000 / 44100 Hz.
    // 16-bit input runs the 16-bit driver, float input the 32-bit one.
    const size_t frames = 44100;
    for (const InputWidth &width : {input_widths[0], input_widths[3]}) {
        SCOPED_TRACE(subtype_name(width.format));
        write_test_input(at("in.wav"), width.format, 44100, 1, tones(frames, 44100, {1000.0}, 0.5));
        const RunResult r = run({"-q", "--glide", "48000@0.5", "in.wav", "out.wav"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio out = read_audio(at("out.wav"));
        const auto y = out.channel(0);
        const double faster = 1000.0 * 48000.0 / 44100.0;
        EXPECT_NEAR(frequency(y, 44100, 0.05, 0.49), 1000.0, 0.5);
        EXPECT_NEAR(frequency(y, 44100, 0.55, 0.95), faster, 0.5);
        // Half a second as it was, 20 ms of glide (covering the average of the
        // two ratios), the rest at 44100 / 48000.
        const double glide = 882.0, glide_input = glide * (1.0 + 48000.0 / 44100.0) / 2.0;
        const double expected = 22050.0 + glide + (22050.0 - glide_input) * 44100.0 / 48000.0;
        EXPECT_NEAR(static_cast<double>(out.frames()), expected, 2.0);
        // The glide starts at the point: half way through it (10 ms on) the
        // period is half way between the two.
        const auto crossings = upward_crossings(y, 0, y.size());
        double midway = 0.0;
        for (size_t i = 1; i < crossings.size() && midway == 0.0; ++i)
            if (44100.0 / (crossings[i] - crossings[i - 1]) > (1000.0 + faster) / 2.0)
                midway = crossings[i - 1] / 44100.0;
        EXPECT_NEAR(midway, 0.51, 0.003);
        // Drained: the tone runs to the end at full level.
        double tail_peak = 0.0;
        for (size_t i = y.size() - 100; i < y.size() - 10; ++i)
            tail_peak = std::max(tail_peak, std::abs(y[i]));
        EXPECT_NEAR(tail_peak, 0.5, 0.01);
    }
}

TEST_F(CliTest, GlidesMoveEveryChannelOfAMultichannelFileTogether) {
    // Three channels: a pair instance and a mono instance. Channels 0 and 2
    // carry the same tone and must come out alike through both glides.
    const size_t frames = 44100;
    auto x = tones(frames, 44100, {1000.0, 500.0, 1000.0}, 0.5);
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3, quantize(x, 16));
    const RunResult r = run(
        {"-q", "-r", "48000", "--glide", "44100@0.6", "--glide", "22050@0.3", "in.wav", "out.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Audio out = read_audio(at("out.wav"));
    ASSERT_EQ(out.channels, 3);
    const auto left = out.channel(0), right = out.channel(2);
    double worst = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
        worst = std::max(worst, std::abs(left[i] - right[i]));
    EXPECT_LT(worst, 1e-4);
    // 0.3 s as it was, 0.3 s of input stretched to 0.6 s, the rest as it was.
    EXPECT_NEAR(frequency(left, 48000, 0.05, 0.28), 1000.0, 0.5);
    EXPECT_NEAR(frequency(left, 48000, 0.35, 0.88), 500.0, 0.5);
    EXPECT_NEAR(frequency(left, 48000, 0.95, 1.25), 1000.0, 0.5);
    EXPECT_NEAR(frequency(out.channel(1), 48000, 0.35, 0.88), 250.0, 0.5);
    EXPECT_NEAR(out.frames() / 48000.0, 1.3, 0.02);
}

// ---- Pipes ----------------------------------------------------------------------

TEST_F(CliTest, StandardInputAndOutputCarryTheSameConversionAsFiles) {
    for (int bits : {16, 24, 32}) {
        SCOPED_TRACE(std::to_string(bits) + "-bit");
        const std::string b = std::to_string(bits);
        const auto in = quantize(tones(2205, 44100, {1000.0, 1500.0}, 0.5), bits);
        write_audio(at("in.wav"),
                    SF_FORMAT_WAV | (bits == 16   ? SF_FORMAT_PCM_16
                                     : bits == 24 ? SF_FORMAT_PCM_24
                                                  : SF_FORMAT_PCM_32),
                    44100, 2, in);
        ASSERT_EQ(run({"-q", "-r", "48000", "in.wav", "file.wav"}).status, 0);
        const Audio reference = read_audio(at("file.wav"));
        const std::string format = "s" + b + "le:44100:2";

        RunResult r =
            run({"-q", "--in-format", format, "-r", "48000", "-", "piped.wav"}, le_bytes(in, bits));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_audio(at("piped.wav")).samples == reference.samples) << "stdin to file";

        r = run({"-q", "-r", "48000", "in.wav", "-"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == le_bytes(reference.samples, bits)) << "file to stdout";

        r = run({"-q", "--in-format", format, "-r", "48000", "-", "-"}, le_bytes(in, bits));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == le_bytes(reference.samples, bits)) << "stdin to stdout";
    }
}

// The standard output of a shell command run in dir, and its exit status.
std::string shell_output(const fs::path &dir, const std::string &command, int &status) {
    const std::string line = "cd '" + dir.string() + "' && " + command;
    FILE *pipe = ::popen(line.c_str(), "r");
    std::string got;
    char buffer[1 << 16];
    size_t step = 0;
    while (pipe != nullptr && (step = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        got.append(buffer, step);
    status = pipe == nullptr ? -1 : ::pclose(pipe);
    return got;
}

bool have_program(const char *name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// libsndfile reading the bytes from a pipe, as a player reading standard
// input would.
Audio read_audio_from_pipe(const std::string &bytes) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    std::thread feeder([&] { write_and_close(fds[1], bytes); });
    Audio audio;
    SF_INFO info{};
    SNDFILE *file = sf_open_fd(fds[0], SFM_READ, &info, SF_TRUE);
    if (file == nullptr) {
        ADD_FAILURE() << "libsndfile cannot read the stream: " << sf_strerror(nullptr);
    } else {
        audio.rate = info.samplerate;
        audio.channels = info.channels;
        audio.format = info.format;
        std::vector<int32_t> block(4096 * static_cast<size_t>(info.channels));
        sf_count_t got = 0;
        while ((got = sf_readf_int(file, block.data(), 4096)) > 0)
            audio.samples.insert(audio.samples.end(), block.begin(),
                                 block.begin() + got * info.channels);
        sf_close(file);
    }
    feeder.join();
    return audio;
}

uint32_t le32_at(const std::string &bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= uint32_t{static_cast<unsigned char>(bytes.at(at + i))} << (8 * i);
    return value;
}

TEST_F(CliTest, StandardOutputCarriesEveryTypeThatStreams) {
    // Long enough that each output is well past anything held back for its
    // header: a stream's final header update must not reach the reader.
    const auto in = quantize(tones(30000, 44100, {1000.0, 1500.0}, 0.5), 24);
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, in);
    struct Case {
        const char *type;
        const char *bits;
        bool same_bytes; // every byte as in the file (its header's sizes known up front)
    };
    const Case cases[] = {
        {"wav", "16", true},   {"wav", "24", true},   {"flac", "16", false},
        {"flac", "24", false}, {"au", "16", false},   {"au", "24", false},
        {"raw", "24", true},   {"avr", "16", false},  {"mpc", "16", false},
        {"paf", "16", true},   {"pvf", "16", true},   {"sf", "16", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("-t ") + c.type + " -b " + c.bits);
        const std::string file = std::string("file.") + c.type;
        ASSERT_EQ(run({"-q", "-r", "48000", "-b", c.bits, "in.wav", file}).status, 0);
        const std::string expected = slurp(at(file));
        const RunResult r =
            run_piped({"-q", "-r", "48000", "-b", c.bits, "-t", c.type, "in.wav", "-"}, {});
        ASSERT_EQ(r.status, 0) << r.err;
        // The same bytes but for a header field or two that only the end can
        // fill in (FLAC's totals and checksum, AU's size); nothing after.
        ASSERT_EQ(r.out.size(), expected.size());
        const size_t header = 64;
        EXPECT_TRUE(r.out.compare(header, std::string::npos, expected, header) == 0);
        if (c.same_bytes) {
            EXPECT_TRUE(r.out == expected);
        }
        if (std::string(c.type) == "raw")
            continue;
        spit(root_ / "got", r.out);
        const Audio got = read_audio(root_ / "got"), reference = read_audio(at(file));
        EXPECT_EQ(got.format, reference.format);
        EXPECT_EQ(got.rate, 48000);
        EXPECT_TRUE(got.samples == reference.samples);
    }
    // flac's own check passes on the stream.
    int status = -1;
    shell_output(work_,
                 std::string("'") + RODUVIVIR32_CONVERT_BINARY +
                     "' -q -r 48000 -t flac in.wav - | flac -s -t - 2>&1",
                 status);
    EXPECT_EQ(status, 0) << "flac -t rejects the piped FLAC";
    // Types that seek back to complete their header are refused, as on any
    // stream, and so is one that libsndfile would write there unreadably.
    const CommandCase refused[] = {
        {{"-t", "caf", "in.wav", "-"},
         1,
         "cannot write CAF (Apple Core Audio File) to standard output: the type needs to seek "
         "back to complete its header; use one that streams (-t raw, au, flac, wav)"},
        {{"-t", "aiff", "in.wav", "-"}, 1, "cannot write AIFF (Apple/SGI) to standard"},
        {{"-c", "1", "-t", "sds", "in.wav", "-"}, 1, "cannot write SDS (Midi Sample Dump"},
    };
    for (const CommandCase &c : refused) {
        SCOPED_TRACE(command_line(c.args));
        const RunResult r = run_piped(c.args, {});
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CliTest, WavOnAStreamOfUnknownLengthSaysSoAndReadsBackWhole) {
    const auto in = quantize(tones(30000, 44100, {1000.0, 1500.0}, 0.5), 16);
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, in);
    ASSERT_EQ(run({"-q", "-r", "48000", "in.wav", "file.wav"}).status, 0);
    const Audio reference = read_audio(at("file.wav"));
    // Standard input's length is only what its header declares: the sizes
    // stay at "up to the end of the stream".
    const RunResult r = run_piped({"-q", "-r", "48000", "-t", "wav", "-", "-"}, slurp(at("in.wav")));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GT(r.out.size(), 44u);
    EXPECT_EQ(le32_at(r.out, 4), 0xffffffffu);
    EXPECT_EQ(r.out.compare(36, 4, "data"), 0);
    EXPECT_EQ(le32_at(r.out, 40), 0xffffffffu);
    const Audio piped = read_audio_from_pipe(r.out);
    EXPECT_EQ(piped.rate, 48000);
    EXPECT_TRUE(piped.samples == reference.samples) << "libsndfile from a pipe";

    if (!have_program("sox"))
        GTEST_SKIP() << "sox is not installed (tools/run-tests.sh installs it)";
    int status = -1;
    const std::string bin = std::string("'") + RODUVIVIR32_CONVERT_BINARY + "'";
    const std::string raw = shell_output(
        work_,
        "cat in.wav | " + bin + " -q -r 48000 -t wav - - | sox -q -t wav - -t raw -e signed -b 16 -",
        status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(raw == le_bytes(reference.samples, 16)) << "sox from a pipe";
    // A file's length is known: the sizes are the real ones.
    const std::string sized = shell_output(
        work_, bin + " -q -r 48000 -t wav in.wav - | sox -q -t wav - -t raw -e signed -b 16 -",
        status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(sized == le_bytes(reference.samples, 16));
}

TEST_F(CliTest, BinaryAudioIsNotWrittenToATerminal) {
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                quantize(tones(4410, 44100, {1000.0, 1500.0}, 0.5), 16));
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminal here: " << std::strerror(errno);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    for (const char *type : {"raw", "wav", "flac"}) {
        SCOPED_TRACE(type);
        const RunResult r = finish(start({"-q", "-r", "48000", "-t", type, "in.wav", "-"}, {},
                                         terminal));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("will not write binary audio to standard output, which is a "
                             "terminal; redirect it to a file or a pipe"),
                  std::string::npos)
            << r.err;
    }
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    char byte = 0;
    EXPECT_LE(::read(master, &byte, 1), 0) << "something reached the terminal";
    ::close(terminal);
    ::close(master);
}

TEST_F(CliTest, StandardInputTakesAnyTypeLibsndfileReads) {
    // Each type through a pipe, and from a file on standard input, must
    // give what the same file gives by name. The uncompressed ones are over
    // 1 MiB, so that a reader that looks past the data cannot keep all it
    // passes over.
    const auto x = tones(6 * 48000, 48000, {1000.0, 1500.0}, 0.5);
    struct Case {
        const char *name;
        int format;
    };
    const Case cases[] = {
        {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},  {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16}, {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"au", SF_FORMAT_AU | SF_FORMAT_PCM_16},    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},  {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
        {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16}, {"voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16},
        {"oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + subtype_name(c.format));
        const std::string in = std::string("in.") + c.name;
        if ((c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_VORBIS)
            write_float_audio(at(in), c.format, 48000, 2, x);
        else
            write_audio(at(in), c.format, 48000, 2,
                        quantize(x, (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 ? 24 : 16));
        ASSERT_EQ(run({"-q", "-r", "44100", in, "file.wav"}).status, 0);
        const Audio reference = read_audio(at("file.wav"));
        const std::string bytes = slurp(at(in));
        RunResult r = run_piped({"-q", "-r", "44100", "-", "piped.wav"}, bytes);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(read_audio(at("piped.wav")).samples == reference.samples) << "from a pipe";
        r = run({"-q", "-r", "44100", "-", "redirected.wav"}, bytes);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_audio(at("redirected.wav")).samples == reference.samples)
            << "from a file on standard input";
        fs::remove(at(in));
    }
    // Both ends typed, as between two tools: FLAC in and out.
    write_audio(at("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, quantize(x, 24));
    ASSERT_EQ(run({"-q", "-r", "44100", "in.flac", "file.flac"}).status, 0);
    const Audio reference = read_audio(at("file.flac"));
    const std::string flac = slurp(at("in.flac"));
    RunResult r = run_piped({"-q", "-r", "44100", "-t", "flac", "-", "-"}, flac);
    ASSERT_EQ(r.status, 0) << r.err;
    spit(root_ / "got.flac", r.out);
    EXPECT_TRUE(read_audio(root_ / "got.flac").samples == reference.samples);

    // A named pipe as INPUT is read the same way.
    ASSERT_EQ(::mkfifo(at("in.fifo").c_str(), 0600), 0);
    ::signal(SIGPIPE, SIG_IGN); // the writer must not die if the converter stops reading
    std::thread writer([&] { write_and_close(::open(at("in.fifo").c_str(), O_WRONLY), flac); });
    r = run({"-q", "-r", "44100", "-t", "flac", "in.fifo", "fifo.flac"});
    ::close(::open(at("in.fifo").c_str(), O_RDONLY | O_NONBLOCK)); // lets a stuck writer go
    writer.join();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_audio(at("fifo.flac")).samples == reference.samples);

    // Raw PCM carries nothing to tell its layout from.
    const RunResult raw = run_piped({"-q", "-", "out.wav"}, le_bytes(quantize(x, 16), 16));
    EXPECT_EQ(raw.status, 1);
    EXPECT_NE(raw.err.find("cannot read standard input as audio: Format not recognised. Raw PCM "
                           "needs --in-format s16le|s24le|s32le:RATE:CHANNELS"),
              std::string::npos)
        << raw.err;
    EXPECT_FALSE(fs::exists(at("out.wav")));
}

TEST_F(CliTest, AnInputThatEndsEarlyIsConvertedWithAWarning) {
    // One second of 16-bit stereo, cut to 50000 bytes: behind the 44-byte
    // header (49956 / 4) = 12489 frames of the 44100 it declares.
    const auto x = quantize(tones(44100, 44100, {1000.0, 1500.0}, 0.5), 16);
    write_audio(at("whole.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, x);
    const std::string whole = slurp(at("whole.wav"));
    ASSERT_EQ(whole.size(), 44u + 4 * 44100);
    spit(at("cut.wav"), whole.substr(0, 50000));
    write_audio(at("short.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                std::vector<int32_t>(x.begin(), x.begin() + 2 * 12489));
    ASSERT_EQ(run({"-q", "-r", "48000", "short.wav", "expected.wav"}).status, 0);
    const Audio expected = read_audio(at("expected.wav"));
    const std::string warning = "ends early: its header declares 44100 frames (1.000 s), it holds "
                                "12489 (0.283 s); converted what there is\n";
    RunResult r = run({"-q", "-r", "48000", "cut.wav", "out.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "roduvivir32-convert: warning: 'cut.wav' " + warning);
    EXPECT_TRUE(read_audio(at("out.wav")).samples == expected.samples);
    r = run_piped({"-q", "-r", "48000", "-", "piped.wav"}, whole.substr(0, 50000));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "roduvivir32-convert: warning: standard input " + warning);
    EXPECT_TRUE(read_audio(at("piped.wav")).samples == expected.samples);

    // Streaming writers leave the sizes at 0xFFFFFFFF, "up to the end":
    // no count is declared, so nothing ends early.
    std::string unsized = whole;
    unsized.replace(4, 4, "\xff\xff\xff\xff");
    unsized.replace(40, 4, "\xff\xff\xff\xff");
    ASSERT_EQ(run({"-q", "-r", "48000", "whole.wav", "whole-out.wav"}).status, 0);
    for (const bool piped : {true, false}) {
        SCOPED_TRACE(piped ? "from a pipe" : "from a file");
        spit(at("unsized.wav"), unsized);
        r = piped ? run_piped({"-q", "-r", "48000", "-", "out.wav"}, unsized)
                  : run({"-q", "-r", "48000", "unsized.wav", "out.wav"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(read_audio(at("out.wav")).samples == read_audio(at("whole-out.wav")).samples);
    }
}

// ---- Sample width -----------------------------------------------------------------

TEST_F(CliTest, NarrowingRoundsHalfUpAndClamps) {
    // Equal rates in 32-bit copy the input exactly, so the output shows the
    // narrowing alone.
    std::vector<int32_t> in{0,         0x7fff,     0x8000,     0x8001,     -0x8000,
                            -0x8001,   -0x18000,   0x7fff7fff, 0x7fff8000, INT32_MAX,
                            INT32_MIN, 0x12345678, -0x12345678};
    const auto more = noise(500, 32, 99u);
    in.insert(in.end(), more.begin(), more.end());
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_32, 48000, 1, in);
    for (int bits : {16, 24}) {
        SCOPED_TRACE(std::to_string(bits) + "-bit");
        ASSERT_EQ(run({"-q", "-b", std::to_string(bits), "in.wav", "out.wav"}).status, 0);
        const Audio out = read_audio(at("out.wav"));
        ASSERT_EQ(out.samples.size(), in.size());
        const int shift = 32 - bits;
        for (size_t i = 0; i < in.size(); ++i) {
            const int64_t rounded = static_cast<int64_t>(
                std::floor((static_cast<double>(in[i]) + std::ldexp(1.0, shift - 1)) /
                           std::ldexp(1.0, shift)));
            const int64_t expected = std::clamp<int64_t>(rounded, -(int64_t{1} << (bits - 1)),
                                                         (int64_t{1} << (bits - 1)) - 1);
            EXPECT_EQ(out.samples[i] >> shift, expected) << "input " << in[i];
        }
    }
}

TEST_F(CliTest, DitherIsReproducibleAndStaysWithinOneStep) {
    const auto in = quantize(tones(48000, 48000, {440.0}, 0.3), 24);
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 1, in);
    ASSERT_EQ(run({"-q", "-b", "16", "in.wav", "plain.wav"}).status, 0);
    ASSERT_EQ(run({"-q", "-b", "16", "--dither", "in.wav", "a.wav"}).status, 0);
    ASSERT_EQ(run({"-q", "-b", "16", "--dither", "in.wav", "b.wav"}).status, 0);
    const Audio plain = read_audio(at("plain.wav")), a = read_audio(at("a.wav")),
                b = read_audio(at("b.wav"));
    EXPECT_TRUE(a.samples == b.samples) << "the same dither on every run";
    ASSERT_EQ(a.samples.size(), plain.samples.size());
    size_t changed = 0;
    double sum = 0.0;
    for (size_t i = 0; i < a.samples.size(); ++i) {
        const int32_t step = (a.samples[i] >> 16) - (plain.samples[i] >> 16);
        EXPECT_LE(std::abs(step), 1);
        changed += step != 0;
        sum += step;
    }
    EXPECT_GT(changed, a.samples.size() / 10);
    EXPECT_LT(std::abs(sum / a.samples.size()), 0.02) << "the dither has no bias";
}

// ---- Errors -----------------------------------------------------------------------

TEST_F(CliTest, EachErrorExitsNonZeroWithItsMessageAndLeavesNoFile) {
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                quantize(tones(2205, 44100, {1000.0, 1500.0}, 0.5), 16));
    write_audio(at("in48.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1,
                quantize(tones(2400, 48000, {1000.0}, 0.5), 16));
    write_audio(at("nine.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 9,
                std::vector<int32_t>(9 * 100));
    spit(at("notes.txt"), "not audio at all\n");
    const auto inputs = listing();

    const CommandCase cases[] = {
        {{"-r", "48000", "missing.wav", "out.wav"}, 1, "cannot read 'missing.wav': No such file"},
        {{"-r", "48000", "notes.txt", "out.wav"}, 1, "cannot read 'notes.txt' as audio"},
        {{"--frobnicate", "in.wav", "out.wav"}, 2, "unknown option '--frobnicate'"},
        {{"-r", "fast", "in.wav", "out.wav"}, 2, "--rate must be a whole number"},
        {{"in.wav", "out.wav", "-r"}, 2, "option '-r' needs a value"},
        // Every width that is not one of them gets the same message.
        {{"-b", "20", "in.wav", "out.wav"}, 2, "--bits must be 16, 24, 32 or 64, not '20'"},
        {{"-b", "8", "in.wav", "out.wav"}, 2, "--bits must be 16, 24, 32 or 64, not '8'"},
        {{"-e", "double", "in.wav", "out.wav"}, 2, "--encoding must be signed or float"},
        {{"-e", "float", "-b", "24", "in.wav", "out.wav"}, 2, "float samples are 32 or 64 bits"},
        {{"-e", "signed", "-b", "64", "in.wav", "out.wav"}, 2, "64 is for -e float"},
        {{"-e", "float", "in.wav", "out.flac"}, 1, "cannot hold 32-bit float with 2 channels"},
        {{"-b", "64", "in.wav", "out.sf"}, 1, "cannot hold 64-bit float"},
        {{"-q", "-v", "in.wav", "out.wav"}, 2, "-q and -v cannot be used together"},
        {{"-qv", "in.wav", "out.wav"}, 2, "-q and -v cannot be used together"},
        {{"--r", "48000", "in.wav", "out.wav"},
         2,
         "option '--r' is ambiguous: it could be --rate, --raw"},
        {{"--raw=yes", "in.wav", "out.wav"}, 2, "option '--raw' takes no value"},
        {{"-qx", "in.wav", "out.wav"}, 2, "unknown option '-x'"},
        // An unknown letter in a cluster after a long option is still named.
        {{"--dither", "-xq", "in.wav", "out.wav"}, 2, "unknown option '-x'"},
        {{"in.wav", "out.wav", "--rate"}, 2, "option '--rate' needs a value"},
        {{"--rate=", "in.wav", "out.wav"}, 2, "--rate must be a whole number"},
        {{"in.wav"}, 2, "expected INPUT and OUTPUT"},
        // Beyond one conversion and any chain of two (30:1 at most each).
        {{"-r", "40", "in.wav", "out.wav"},
         1,
         "downsampling 44100 Hz to 40 Hz (1102:1) is beyond the library's reach"},
        {{"-r", "40", "in.wav", "out.wav"},
         1,
         "; no intermediate rate brings it within reach of two conversions either"},
        {{"-c", "3", "in.wav", "out.wav"},
         2,
         "mono and stereo input can only become 1 or 2 channels"},
        {{"-r", "48000", "in.wav", "in.wav"}, 2, "OUTPUT is the same file as INPUT"},
        {{"-r", "48000", "in.wav", "./in.wav"}, 2, "OUTPUT is the same file as INPUT"},
        {{"-r", "48000", "in.wav", "no-such-dir/out.wav"}, 1, "cannot write 'no-such-dir/out.wav'"},
        {{"-r", "48000", "in.wav", "in.wav/out.wav"},
         1,
         "cannot write 'in.wav/out.wav': Not a directory"},
        {{"-r", "48000", "in.wav", "out.xyz"},
         2,
         "unknown output file type 'xyz'; the types are wav"},
        // libsndfile writes SD2's header into a second file beside the one
        // renamed into place, which no reader then opens.
        {{"-t", "sd2", "in.wav", "out.wav"}, 2, "cannot write file type 'sd2': Sound Designer II"},
        {{"in.wav", "out.SD2"}, 2, "cannot write file type 'SD2'"},
        {{"in.wav", "out.ogg"}, 2, "cannot write file type 'ogg': Ogg holds lossy codecs"},
        {{"-t", "oga", "in.wav", "out.wav"}, 2, "cannot write file type 'oga': Ogg holds lossy"},
        {{"in.wav", "out.mp3"}, 2, "cannot write file type 'mp3': MPEG audio is a lossy codec"},
        // libsndfile knows XI, but writes it in DPCM only.
        {{"-t", "xi", "in.wav", "out.wav"}, 2, "unknown output file type 'xi'"},
        {{"-r", "48000", "in.wav", "out"}, 2, "cannot tell the file type of 'out'"},
        {{"-b", "32", "in.wav", "out.flac"}, 1, "cannot hold 32-bit PCM with 2 channels at 44100"},
        {{"-r", "48000", "-", "out.wav"}, 1, "cannot read standard input as audio"},
        {{"--in-format", "u8:44100:2", "-", "out.wav"},
         2,
         "sample type must be s16le, s24le or s32le"},
        {{"--in-format", "s16le:44100", "-", "out.wav"}, 2, "--in-format takes"},
        {{"--glide", "48000", "in.wav", "out.wav"}, 2, "--glide takes RATE@SECONDS"},
        {{"--glide", "48000@5", "in.wav", "out.wav"}, 2, "the input ends at 0.050 s"},
        {{"--glide", "1000000@0.01", "in.wav", "out.wav"}, 1, "asked for by --glide 1000000@0.01"},
        {{"--nominal-timeline=0", "in.wav", "out.wav"},
         2,
         "the bound of --nominal-timeline must be a positive number of milliseconds, not '0'"},
        {{"--nominal-timeline=soon", "in.wav", "out.wav"}, 2, "milliseconds, not 'soon'"},
        {{"--nominal-timeline", "--glide", "48000@0.01", "in.wav", "out.wav"},
         2,
         "--nominal-timeline and --glide cannot be used together"},
        {{"--nominal-timeline=0.001", "-r", "44056", "in48.wav", "out.wav"},
         1,
         "a nominal-timeline bound of 0.001 ms is too tight at 48000 Hz to 44056 Hz"},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(command_line(c.args));
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("roduvivir32-convert: error: ", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(listing(), inputs) << "nothing may be left behind";
    }
}

TEST_F(CliTest, FailedRunKeepsAnExistingOutput) {
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                std::vector<int32_t>(100));
    spit(at("out.wav"), "earlier result");
    EXPECT_EQ(run({"-r", "40", "in.wav", "out.wav"}).status, 1);
    EXPECT_EQ(slurp(at("out.wav")), "earlier result");
    EXPECT_EQ(listing(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST_F(CliTest, InterruptedRunLeavesNoFile) {
    // The converter reads a pipe that stays open, so it is caught mid-way.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fds[0], 0);
        ::close(pipe_fds[1]);
        ::dup2(::open("/dev/null", O_WRONLY), 2);
        if (::chdir(work_.c_str()) != 0)
            ::_exit(127);
        ::execl(RODUVIVIR32_CONVERT_BINARY, RODUVIVIR32_CONVERT_BINARY, "--in-format",
                "s16le:44100:2", "-r", "48000", "-", "out.wav", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[0]);
    const std::string block(44100 * 4 / 10, '\x01');
    ASSERT_EQ(::write(pipe_fds[1], block.data(), block.size()), static_cast<ssize_t>(block.size()));
    // Wait until the temporary file exists and has the first output in it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool writing = false;
    while (!writing && std::chrono::steady_clock::now() < deadline) {
        for (const auto &entry : fs::directory_iterator(work_))
            writing = writing || fs::file_size(entry.path()) > 44;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(writing) << "the converter never started writing";
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(pipe_fds[1]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(listing().empty()) << listing().front();
}

// ---- What OUTPUT is ------------------------------------------------------------

class OutputTest : public CliTest {
  protected:
    // A stereo tone in work/in.wav and its conversion to 48000 Hz in a
    // regular file outside the work directory: what every other kind of
    // OUTPUT must receive.
    Audio reference(size_t frames = 4410) {
        write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                    quantize(tones(frames, 44100, {1000.0, 1500.0}, 0.5), 16));
        const std::string path = (root_ / "reference.wav").string();
        EXPECT_EQ(run({"-q", "-r", "48000", "in.wav", path}).status, 0);
        return read_audio(path);
    }

    // The mode bits and device numbers of what is at a path, links not followed.
    static struct stat node(const fs::path &path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st;
    }

    // Everything under the work directory, hidden temporary files included.
    std::vector<std::string> tree() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::recursive_directory_iterator(work_))
            names.push_back(fs::relative(entry.path(), work_).string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(OutputTest, DeviceNodesAreWrittenIntoAndStayDevices) {
    reference();
    const dev_t full = makedev(1, 7), null = makedev(1, 3);
    if (::mknod(at("full").c_str(), S_IFCHR | 0666, full) != 0 ||
        ::mknod(at("null").c_str(), S_IFCHR | 0666, null) != 0)
        GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
    const auto before = tree();
    struct Case {
        const char *node;
        const char *type;
        int status;
        const char *message;
    };
    const Case cases[] = {
        {"null", "raw", 0, ""},
        {"null", "au", 0, ""},
        {"null", "flac", 0, ""},
        {"null", "wav", 0, ""},
        // Types whose header is completed by seeking back cannot stream.
        {"null", "caf", 1,
         "cannot write CAF (Apple Core Audio File) to 'null', which is a character device: the "
         "type needs to seek back to complete its header; use one that streams (-t raw, au, "
         "flac, wav)"},
        {"null", "aiff", 1, "use one that streams (-t raw, au, flac, wav)"},
        {"full", "wav", 1, "error writing 'full': No space left on device"},
        // The full device takes nothing: every write fails with ENOSPC.
        {"full", "raw", 1, "error writing 'full': No space left on device"},
        {"full", "au", 1, "error writing 'full': No space left on device"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("-t ") + c.type + " to " + c.node);
        const RunResult r = run({"-q", "-r", "48000", "-t", c.type, "in.wav", c.node});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        const struct stat st = node(at(c.node));
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, std::string(c.node) == "full" ? full : null);
        EXPECT_EQ(tree(), before);
    }
}

// Reads all that a writer sends into a named pipe or a Unix socket at path,
// or only the first `limit` bytes before closing its end.
class StreamReader {
  public:
    StreamReader(const fs::path &path, bool socket, size_t limit = SIZE_MAX)
        : path_(path), socket_(socket) {
        if (socket_) {
            listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            EXPECT_EQ(::listen(listener_, 1), 0);
        } else {
            EXPECT_EQ(::mkfifo(path.c_str(), 0644), 0);
        }
        thread_ = std::thread([this, limit] {
            const int fd =
                socket_ ? ::accept(listener_, nullptr, nullptr) : ::open(path_.c_str(), O_RDONLY);
            if (fd < 0)
                return;
            char buffer[4096];
            ssize_t got = 0;
            while (bytes_.size() < limit &&
                   (got = ::read(fd, buffer, std::min(sizeof buffer, limit - bytes_.size()))) > 0)
                bytes_.append(buffer, static_cast<size_t>(got));
            ::close(fd);
        });
    }
    ~StreamReader() { finish(); }

    // What was read, once the writer has gone; a reader still waiting for a
    // writer that never came is let go.
    const std::string &finish() {
        if (thread_.joinable()) {
            if (socket_) {
                ::shutdown(listener_, SHUT_RDWR);
            } else {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
            thread_.join();
            if (socket_)
                ::close(listener_);
        }
        return bytes_;
    }

  private:
    fs::path path_;
    bool socket_;
    int listener_ = -1;
    std::thread thread_;
    std::string bytes_;
};

TEST_F(OutputTest, NamedPipesAndSocketsReceiveWhatAFileWould) {
    const Audio ref = reference();
    struct Case {
        const char *name;
        bool socket;
        int status;
    };
    const Case cases[] = {
        {"out.raw", false, 0},
        {"out.au", false, 0},
        {"out.raw", true, 0},
        {"out.au", true, 0},
        {"out.wav", false, 0},
        {"out.flac", false, 0},
        // Refused before the pipe is opened: its reader sees no stream at all.
        {"out.caf", false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.socket ? " (socket)" : " (named pipe)"));
        StreamReader reader(at(c.name), c.socket);
        const RunResult r = run({"-q", "-r", "48000", "in.wav", c.name});
        const std::string &got = reader.finish();
        EXPECT_EQ(r.status, c.status) << r.err;
        const struct stat st = node(at(c.name));
        EXPECT_TRUE(c.socket ? S_ISSOCK(st.st_mode) : S_ISFIFO(st.st_mode));
        EXPECT_EQ(tree(), (std::vector<std::string>{"in.wav", c.name}));
        if (c.status != 0) {
            EXPECT_NE(r.err.find("which is a named pipe: the type needs to seek back"),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(got, "");
        } else if (std::string(c.name) == "out.raw") {
            EXPECT_TRUE(got == le_bytes(ref.samples, 16));
        } else {
            spit(root_ / "got", got);
            const Audio out = read_audio(root_ / "got");
            EXPECT_EQ(out.rate, 48000);
            EXPECT_TRUE(out.samples == ref.samples);
        }
        fs::remove(at(c.name));
    }
}

TEST_F(OutputTest, AReaderThatLeavesEarlyEndsTheRunWithAnError) {
    reference(5 * 44100); // far more than a pipe holds
    {
        StreamReader reader(at("out.raw"), false, 1000);
        const RunResult r = run({"-q", "-r", "48000", "in.wav", "out.raw"});
        EXPECT_EQ(reader.finish().size(), 1000u);
        EXPECT_EQ(r.status, 1) << "killed by signal " << r.status - 128;
        EXPECT_NE(r.err.find("error writing 'out.raw': Broken pipe"), std::string::npos) << r.err;
    }
    // The converter must not hold the read end itself.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = start({"-q", "-r", "48000", "in.wav", "-"}, {}, fds[1]);
    ::close(fds[1]);
    char buffer[1000];
    EXPECT_EQ(::read(fds[0], buffer, sizeof buffer), static_cast<ssize_t>(sizeof buffer));
    ::close(fds[0]);
    const RunResult r = finish(pid);
    EXPECT_EQ(r.status, 1) << "killed by signal " << r.status - 128;
    EXPECT_NE(r.err.find("error writing standard output: Broken pipe"), std::string::npos)
        << r.err;
}

TEST_F(OutputTest, AClosedStandardOutputIsAWriteError) {
    const Audio ref = reference();
    const CommandCase cases[] = {
        {{"-q", "-r", "48000", "in.wav", "-"}, 1,
         "error writing standard output: Bad file descriptor"},
        {{"--version"}, 1, "error writing standard output"},
        {{"--help"}, 1, "error writing standard output"},
        // A file OUTPUT does not need standard output, and no file opened
        // on the way takes its place.
        {{"-q", "-r", "48000", "in.wav", "out.wav"}, 0, ""},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult r = finish(start(c.args, {}, stdout_closed));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_TRUE(read_audio(at("out.wav")).samples == ref.samples);
}

TEST_F(OutputTest, SymbolicLinksLeadToTheirTargetAndStay) {
    const Audio ref = reference();
    fs::create_directory(at("sub"));
    spit(at("real.wav"), "earlier result");
    fs::permissions(at("real.wav"), fs::perms(0640));
    struct Case {
        std::vector<std::pair<std::string, std::string>> links; // name -> target
        const char *output;
        const char *written; // "" when refused
    };
    const Case cases[] = {
        {{{"link.wav", "real.wav"}}, "link.wav", "real.wav"},
        // Dangling: the target is created, as other tools do.
        {{{"dangling.wav", "made.wav"}}, "dangling.wav", "made.wav"},
        // A relative target is relative to the directory of its link.
        {{{"chain.wav", "sub/hop.wav"}, {"sub/hop.wav", "end.wav"}}, "chain.wav", "sub/end.wav"},
        {{{"loop.wav", "loop.wav"}}, "loop.wav", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        for (const auto &[name, target] : c.links)
            fs::create_symlink(target, at(name));
        const RunResult r = run({"-q", "-r", "48000", "in.wav", c.output});
        for (const auto &[name, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(at(name))) << name;
            EXPECT_EQ(fs::read_symlink(at(name)).string(), target) << name;
        }
        if (*c.written == '\0') {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("cannot write 'loop.wav': Too many levels of symbolic links"),
                      std::string::npos)
                << r.err;
            fs::remove(at("loop.wav"));
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at(c.written))));
        EXPECT_TRUE(read_audio(at(c.written)).samples == ref.samples);
    }
    // The replaced file kept its mode, and no temporary file was left.
    EXPECT_EQ(node(at("real.wav")).st_mode & 0777, 0640u);
    for (const auto &name : tree())
        EXPECT_EQ(fs::path(name).filename().string().rfind('.', 0), std::string::npos) << name;
}

TEST_F(OutputTest, OnlyWritableRegularFilesAreReplaced) {
    const Audio ref = reference();
    spit(at("ro.wav"), "earlier result");
    fs::permissions(at("ro.wav"), fs::perms(0444));
    spit(at("rw.wav"), "earlier result");
    fs::permissions(at("rw.wav"), fs::perms(0604));
    fs::create_directory(at("dir.wav"));
    const bool block = ::mknod(at("blk.wav").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0;
    if (!block)
        std::cout << "mknod is not permitted here: the block device case is skipped\n";
    // As root, the replaced file belongs to another user and must stay
    // theirs, and another user tries a file of root's that only root may
    // write (its mode alone would allow it).
    constexpr uid_t nobody = 65534;
    const bool root = ::geteuid() == 0;
    bool as_nobody = root;
    if (root) {
        ASSERT_EQ(::chown(at("rw.wav").c_str(), nobody, nobody), 0);
        spit(at("roots.wav"), "earlier result");
        fs::permissions(at("roots.wav"), fs::perms(0644));
        fs::permissions(at("in.wav"), fs::perms(0644));
        if (const auto why = let_run(nobody)) {
            std::cout << *why << ": the case of root's file tried by another user is skipped\n";
            as_nobody = false;
        }
    } else {
        std::cout << "not root: the cases of files of other users are skipped\n";
    }
    struct Case {
        const char *output;
        int status;
        const char *message;
        bool as_nobody = false;
    };
    const Case cases[] = {
        // Read-only is refused for root too, who could open it anyway.
        {"ro.wav", 1, "cannot write 'ro.wav': the file is read-only; nothing was changed"},
        {"rw.wav", 0, ""},
        {"roots.wav", 1, "cannot write 'roots.wav': Permission denied; nothing was changed", true},
        {"dir.wav", 1, "cannot write 'dir.wav': it is a directory"},
        {"blk.wav", 1, "cannot write 'blk.wav': it is a block device"},
    };
    for (const Case &c : cases) {
        if ((!block && std::string(c.output) == "blk.wav") ||
            (!as_nobody && std::string(c.output) == "roots.wav"))
            continue;
        SCOPED_TRACE(c.output);
        const auto before = tree();
        const struct stat was = node(at(c.output));
        if (c.as_nobody)
            run_as_ = nobody;
        const RunResult r = run({"-q", "-r", "48000", "in.wav", c.output});
        run_as_.reset();
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(tree(), before);
        const struct stat now = node(at(c.output));
        EXPECT_EQ(now.st_mode, was.st_mode);
        EXPECT_EQ(now.st_uid, was.st_uid);
        EXPECT_EQ(now.st_gid, was.st_gid);
        if (c.status == 0)
            EXPECT_TRUE(read_audio(at(c.output)).samples == ref.samples);
        else if (S_ISREG(was.st_mode))
            EXPECT_EQ(slurp(at(c.output)), "earlier result");
        else
            EXPECT_EQ(now.st_rdev, was.st_rdev);
    }
}

TEST_F(OutputTest, AFileSystemThatFillsUpFailsTheRunAndKeepsTheEarlierFile) {
    const fs::path small = root_ / "small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    struct Unmount {
        const fs::path &path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    // Equal rates pass 16-bit noise through exactly, so a complete output
    // is the input again; FLAC hardly shrinks it. Around 60 KiB fit: the
    // lengths straddle that, so that some writes fail in the middle and
    // some (FLAC's last frames) when the file is closed.
    int fitted = 0, failed = 0;
    for (const char *type : {"wav", "flac"}) {
        const fs::path out = small / (std::string("out.") + type);
        for (size_t frames = 8000; frames <= 20000; frames += 500) {
            SCOPED_TRACE(std::string(type) + ", " + std::to_string(frames) + " frames");
            const auto in = noise(2 * frames, 16, static_cast<uint32_t>(frames));
            write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, in);
            spit(out, "earlier result");
            const RunResult r = run({"-q", "in.wav", out.string()});
            if (r.status == 0) {
                ++fitted;
                EXPECT_TRUE(read_audio(out).samples == in);
            } else {
                ++failed;
                EXPECT_EQ(r.status, 1);
                EXPECT_NE(r.err.find("error writing '" + out.string() +
                                     "': No space left on device"),
                          std::string::npos)
                    << r.err;
                EXPECT_EQ(slurp(out), "earlier result");
            }
            EXPECT_EQ(std::distance(fs::directory_iterator(small), fs::directory_iterator()), 1)
                << "a temporary file was left";
        }
        fs::remove(out);
    }
    EXPECT_GT(fitted, 0);
    EXPECT_GT(failed, 0);
}

// ---- Command line ------------------------------------------------------------------

// ---- What files hold besides samples -----------------------------------------

// A 5.1 WAVE_FORMAT_EXTENSIBLE file written byte by byte, channel mask 0x3F
// (front left, front right, centre, LFE, back left, back right).
std::string wav_5_1(const std::vector<int32_t> &samples16) {
    std::string fmt;
    const auto le = [](std::string &out, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>(v >> (8 * i) & 0xff));
    };
    le(fmt, 0xfffe, 2), le(fmt, 6, 2), le(fmt, 48000, 4), le(fmt, 48000 * 12, 4), le(fmt, 12, 2);
    le(fmt, 16, 2), le(fmt, 22, 2), le(fmt, 16, 2), le(fmt, 0x3f, 4);
    fmt += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
    const std::string data = le_bytes(samples16, 16);
    std::string body = "WAVEfmt ";
    le(body, fmt.size(), 4);
    body += fmt + "data";
    le(body, data.size(), 4);
    body += data;
    std::string file = "RIFF";
    le(file, body.size(), 4);
    return file + body;
}

// Where a WAV file's fmt chunk starts (its format tag), or npos.
size_t fmt_chunk(const std::string &wav) {
    for (size_t at = 12; at + 8 <= wav.size();) {
        if (wav.compare(at, 4, "fmt ") == 0)
            return at + 8;
        at += 8 + le32_at(wav, at + 4);
    }
    return std::string::npos;
}

std::vector<int> channel_map(const fs::path &path, int channels) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<int> map(static_cast<size_t>(channels));
    if (file == nullptr)
        return {};
    const bool has = sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                static_cast<int>(map.size() * sizeof(int))) == SF_TRUE;
    sf_close(file);
    return has ? map : std::vector<int>{};
}

std::vector<std::pair<int, std::string>> tags_of(const fs::path &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<std::pair<int, std::string>> tags;
    for (int id : {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_ALBUM, SF_STR_COMMENT, SF_STR_DATE})
        if (const char *text = file ? sf_get_string(file, id) : nullptr)
            tags.emplace_back(id, text);
    if (file)
        sf_close(file);
    return tags;
}

// A file of the type written straight through libsndfile with the map and
// tags: what the type holds of them, for the converter's output to match.
void probe_type(const fs::path &path, int format, const std::vector<int> &map,
                const std::vector<std::pair<int, std::string>> &tags) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = static_cast<int>(map.size());
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<int> copy = map;
    sf_command(file, SFC_SET_CHANNEL_MAP_INFO, copy.data(), static_cast<int>(copy.size() * 4));
    for (const auto &[id, text] : tags)
        sf_set_string(file, id, text.c_str());
    std::vector<short> silence(map.size() * 100);
    sf_writef_short(file, silence.data(), 100);
    sf_close(file);
}

TEST_F(CliTest, ChannelMasksAndTagsAreKeptWhereTheTypeHoldsThem) {
    const auto samples = quantize(tones(4800, 48000, {100, 200, 300, 40, 500, 600}, 0.5), 16);
    spit(at("in-5.1.wav"), wav_5_1(samples));
    const std::vector<int> map{SF_CHANNEL_MAP_LEFT,        SF_CHANNEL_MAP_RIGHT,
                               SF_CHANNEL_MAP_CENTER,      SF_CHANNEL_MAP_LFE,
                               SF_CHANNEL_MAP_REAR_LEFT,   SF_CHANNEL_MAP_REAR_RIGHT};
    ASSERT_EQ(channel_map(at("in-5.1.wav"), 6), map) << "libsndfile reads the mask so";
    const std::vector<std::pair<int, std::string>> tags{{SF_STR_TITLE, "A title"},
                                                         {SF_STR_ARTIST, "An artist"},
                                                         {SF_STR_ALBUM, "An album"},
                                                         {SF_STR_COMMENT, "A comment"},
                                                         {SF_STR_DATE, "2026"}};
    probe_type(at("tagged.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {0, 0}, tags);
    ASSERT_EQ(tags_of(at("tagged.flac")), tags);

    // The WAV output is extensible again, with the same mask.
    ASSERT_EQ(run({"-q", "-r", "44100", "in-5.1.wav", "out-5.1.wav"}).status, 0);
    const std::string wav = slurp(at("out-5.1.wav"));
    const size_t fmt = fmt_chunk(wav);
    ASSERT_NE(fmt, std::string::npos);
    EXPECT_EQ(le32_at(wav, fmt) & 0xffff, 0xfffeu);
    EXPECT_EQ(le32_at(wav, fmt + 20), 0x3fu);

    struct Type {
        const char *name;
        int format;
    };
    const Type types[] = {
        {"wav", SF_FORMAT_WAVEX}, {"flac", SF_FORMAT_FLAC}, {"aiff", SF_FORMAT_AIFF},
        {"caf", SF_FORMAT_CAF},   {"w64", SF_FORMAT_W64},   {"rf64", SF_FORMAT_RF64},
        {"au", SF_FORMAT_AU},
    };
    size_t maps_kept = 0, tags_kept = 0;
    for (const Type &t : types) {
        SCOPED_TRACE(t.name);
        const std::string ext = t.name;
        probe_type(at("probe." + ext), t.format | SF_FORMAT_PCM_16, map, tags);
        const std::vector<int> held_map = channel_map(at("probe." + ext), 6);
        ASSERT_EQ(run({"-q", "-r", "44100", "in-5.1.wav", "map." + ext}).status, 0);
        EXPECT_EQ(channel_map(at("map." + ext), 6), held_map.empty() ? held_map : map);
        maps_kept += !held_map.empty();

        const auto held_tags = tags_of(at("probe." + ext));
        ASSERT_EQ(run({"-q", "-r", "48000", "tagged.flac", "tags." + ext}).status, 0);
        EXPECT_EQ(tags_of(at("tags." + ext)), held_tags);
        tags_kept += !held_tags.empty();
    }
    // Today's libsndfile: WAV, AIFF, CAF and RF64 hold a channel map, and
    // those and FLAC hold tags.
    EXPECT_GE(maps_kept, 4u);
    EXPECT_GE(tags_kept, 5u);
    // Mixed to mono, the channel no longer feeds the input's speakers; the
    // tags stay.
    probe_type(at("stereo.wav"), SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,
               {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT}, tags);
    ASSERT_FALSE(channel_map(at("stereo.wav"), 2).empty());
    ASSERT_EQ(run({"-q", "-c", "1", "stereo.wav", "mono.wav"}).status, 0);
    EXPECT_TRUE(channel_map(at("mono.wav"), 1).empty());
    EXPECT_EQ(le32_at(slurp(at("mono.wav")), fmt_chunk(slurp(at("mono.wav")))) & 0xffff, 1u);
    EXPECT_EQ(tags_of(at("mono.wav")), tags);
}

// ---- Batches -----------------------------------------------------------------

// Every regular file under dir, by its path relative to dir.
std::vector<std::string> files_under(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(CliTest, ABatchConvertsFilesAndFoldersIntoTheOutputFolder) {
    const auto tone = quantize(tones(4410, 44100, {1000.0, 1500.0}, 0.5), 16);
    fs::create_directories(at("dir/sub"));
    write_audio(at("a.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, tone);
    write_audio(at("b.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, tone);
    write_audio(at("dir/c.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, tone);
    write_audio(at("dir/sub/d.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, tone);
    write_audio(at("dir/.e.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, tone);
    spit(at("dir/notes.txt"), "not audio");
    const std::vector<std::string> inputs{"a.wav", "b.wav", "dir/c.aiff", "dir/sub/d.flac"};
    std::vector<std::string> before;
    for (const auto &name : inputs)
        before.push_back(slurp(at(name)));

    // A glob's worth of names without -o is refused: none becomes OUTPUT.
    RunResult r = run({"-r", "48000", "a.wav", "b.wav", "dir/c.aiff"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("3 file names given: to convert several files, name a folder for the "
                         "results with --output-dir DIR (-o DIR)"),
              std::string::npos)
        << r.err;

    // What each file gives on its own, for comparison.
    fs::create_directories(at("single/dir/sub"));
    for (const auto &name : inputs)
        ASSERT_EQ(run({"-q", "-r", "48000", name, "single/" + name}).status, 0);

    for (const char *jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        fs::remove_all(at("out"));
        r = run({"-r", "48000", "-j", jobs, "-o", "out", "a.wav", "b.wav", "dir/"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(files_under(at("out")), inputs);
        for (const auto &name : inputs)
            EXPECT_TRUE(slurp(at("out/" + name)) == slurp(at("single/" + name))) << name;
        // The summary line ends the run.
        EXPECT_NE(r.err.find("roduvivir32-convert: converted 4 files: 0:00 of audio in "),
                  std::string::npos)
            << r.err;
    }
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_TRUE(slurp(at(inputs[i])) == before[i]) << inputs[i] << " was changed";

    // -n leaves what is there; without it the output is replaced.
    spit(at("out/a.wav"), "kept");
    r = run({"-q", "-n", "-r", "48000", "-o", "out", "a.wav", "b.wav"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(at("out/a.wav")), "kept");
    r = run({"-r", "48000", "-n", "-o", "out", "a.wav"});
    EXPECT_NE(r.err.find("converted 0 files, skipped 1"), std::string::npos) << r.err;
    EXPECT_EQ(run({"-q", "-r", "48000", "-o", "out", "a.wav"}).status, 0);
    EXPECT_TRUE(slurp(at("out/a.wav")) == slurp(at("single/a.wav")));

    // One bad input fails alone, on one line naming it; the rest are written.
    spit(at("junk.wav"), "RIFF junk");
    r = run({"-r", "48000", "-t", "flac", "-o", "flacs", "a.wav", "junk.wav", "gone.wav", "dir"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(files_under(at("flacs")),
              (std::vector<std::string>{"a.flac", "dir/c.flac", "dir/sub/d.flac"}));
    EXPECT_NE(r.err.find("roduvivir32-convert: error: junk.wav: cannot read 'junk.wav' as audio"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("roduvivir32-convert: error: gone.wav: cannot read 'gone.wav': No such "
                         "file or directory\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("converted 3 files, 2 failed"), std::string::npos) << r.err;
    EXPECT_EQ(read_audio(at("flacs/dir/c.flac")).samples, read_audio(at("single/dir/c.aiff")).samples);

    // A file where the folder should be stops the batch before it starts.
    r = run({"-r", "48000", "-o", "a.wav", "b.wav"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write into 'a.wav': it is not a folder"), std::string::npos);
    EXPECT_TRUE(slurp(at("a.wav")) == before[0]);

    // Standard input has no name to write under the folder.
    r = run({"-r", "48000", "-o", "out", "-"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("standard input cannot be converted into --output-dir"),
              std::string::npos);
}

TEST_F(CliTest, OptionsAreParsedAsOtherToolsDo) {
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                quantize(tones(2205, 44100, {1000.0, 1500.0}, 0.5), 16));
    fs::copy_file(at("in.wav"), at("-in.wav"));
    const std::string reference = (root_ / "reference.wav").string();
    ASSERT_EQ(run({"-q", "-r", "48000", "-c", "1", "in.wav", reference}).status, 0);
    const Audio expected = read_audio(reference);
    ASSERT_EQ(expected.channels, 1);
    struct Form {
        std::vector<std::string> args;
        const char *output;
    };
    const Form forms[] = {
        {{"-qr48000", "-c1", "in.wav", "out.wav"}, "out.wav"},
        {{"-qc", "1", "--rate=48000", "in.wav", "out.wav"}, "out.wav"},
        {{"--qui", "--rat", "48000", "--chan=1", "in.wav", "out.wav"}, "out.wav"},
        {{"in.wav", "out.wav", "--rate", "48000", "-qc1"}, "out.wav"},
        {{"-qc1", "-r", "48000", "--", "-in.wav", "-out.wav"}, "-out.wav"},
    };
    for (const Form &form : forms) {
        SCOPED_TRACE(command_line(form.args));
        const RunResult r = run(form.args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(read_audio(at(form.output)).samples == expected.samples);
        fs::remove(at(form.output));
    }
}

// ---- Plain use ---------------------------------------------------------------------

TEST_F(CliTest, NoArgumentsConvertsTheBuiltInTestSignal) {
    const RunResult r = run({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listing(), std::vector<std::string>{"roduvivir32-demo-48000.wav"});
    EXPECT_NE(r.out.find((work_ / "roduvivir32-demo-48000.wav").string()), std::string::npos)
        << r.out;
    const Audio out = read_audio(at("roduvivir32-demo-48000.wav"));
    EXPECT_EQ(out.rate, 48000);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.frames(), 3u * 48000u);
    EXPECT_NEAR(frequency(out.channel(0), 48000, 0.1, 0.9), 440.0, 0.5);
    EXPECT_NEAR(frequency(out.channel(1), 48000, 0.1, 0.9), 660.0, 0.5);
}

TEST_F(CliTest, HelpVersionQuietAndVerbose) {
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("roduvivir32-convert (roduvivir32) ") + RODUVIVIR32_VERSION +
                               "\n" + sf_version_string() + "\n");
    for (const char *flag : {"--help", "-h"}) {
        const RunResult r = run({flag});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: roduvivir32-convert [options] INPUT OUTPUT", 0), 0u);
        for (const char *option :
             {"--rate", "--bits", "--encoding", "--channels", "--type", "--in-format", "--glide",
              "--nominal-timeline", "--dither", "--raw", "--quiet", "--verbose", "--version"})
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    write_audio(at("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                quantize(tones(4410, 44100, {1000.0, 1500.0}, 0.5), 16));
    RunResult r = run({"-q", "-r", "48000", "in.wav", "quiet.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    r = run({"-v", "-r", "48000", "in.wav", "verbose.wav"});
    EXPECT_EQ(r.status, 0);
    for (const char *item :
         {"in.wav -> verbose.wav", "4410 frames", "4800 frames", "pcm_format 0",
          "table-driven polyphase filter", "taps each side",
          "ratio:   1.08843537 output frames per input frame, exactly 48000/44100",
          "leading zero frames", "real time"})
        EXPECT_NE(r.err.find(item), std::string::npos) << item << " in\n" << r.err;
    // An arbitrary-ratio pair states its step and how far it is off nominal.
    r = run({"-v", "-r", "47952", "in.wav", "verbose.wav"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("ratio:   1.08733740 output frames per input frame, -8.77 ppm from "
                         "47952/44100 (input step 30136/32768 frames)"),
              std::string::npos)
        << r.err;
}

} // namespace
