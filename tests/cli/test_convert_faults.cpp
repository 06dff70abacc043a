// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The converter under faults, run as a user would run it:
// - outputs past what their file type's header can describe: WAV becomes
//   RF64, other types are refused before anything is written when the
//   length is known and fail with the reason, keeping no file, when it is
//   not. The 4 GiB runs are labelled long (cli_faults_long); the default run
//   checks the same rules on a type with a small limit (SDS, 2^21 - 1
//   frames) and on a sparse 4 GiB input that is refused at once;
// - every output type, empty or short, reads back as written;
// - signals: whatever ends the run leaves no temporary file behind, and a
//   file-size limit is a write error like any other.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "help_types.h"
#include "work_folder.h"

#ifndef RODUVIVIR32_CONVERT_BINARY
#error "RODUVIVIR32_CONVERT_BINARY must name the converter under test"
#endif

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string err;
};

class ConvertFaults : public WorkFolderTest {
  protected:

    // Runs `feed | prefix converter args` (or the converter alone) in the
    // work folder; prefix is a command that runs it, such as timeout.
    Outcome convert(const std::string &args, const std::string &feed = {},
                    const std::string &prefix = {}) {
        const fs::path err = root_ / "stderr";
        const std::string command = "cd '" + work_.string() + "' && " +
                                    (feed.empty() ? "" : feed + " | ") + prefix + " " +
                                    RODUVIVIR32_CONVERT_BINARY + " " + args + " 2>'" +
                                    err.string() + "'";
        const int status = std::system(command.c_str());
        std::ifstream in(err);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}};
    }

    // Type and frames as libsndfile reads the file back.
    struct ReadBack {
        int major = 0;
        int64_t frames = -1;
    };
    ReadBack read_back(const std::string &name) const {
        SF_INFO info{};
        SNDFILE *file = sf_open((work_ / name).c_str(), SFM_READ, &info);
        if (file == nullptr)
            return {};
        sf_close(file);
        return {info.format & SF_FORMAT_TYPEMASK, info.frames};
    }

    std::string magic(const std::string &name) const {
        std::ifstream in(work_ / name, std::ios::binary);
        char m[4] = {};
        in.read(m, 4);
        return std::string(m, 4);
    }

    // A sparse AU file of 16-bit stereo at 48000 Hz whose size field says
    // "unknown", so libsndfile takes the frames from the file's length.
    void sparse_au(const std::string &name, uint64_t frames) const {
        const unsigned char header[24] = {'.', 's', 'n', 'd', 0, 0, 0, 24, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0, 0, 0, 3, 0, 0, 0xBB, 0x80, 0, 0, 0, 2};
        {
            std::ofstream out(work_ / name, std::ios::binary);
            out.write(reinterpret_cast<const char *>(header), sizeof header);
        }
        fs::resize_file(work_ / name, sizeof header + frames * 4);
    }
};

// 2^21 frames of mono 16-bit raw input.
constexpr uint64_t kPastSds = uint64_t{1} << 21;
const std::string kPastSdsFeed = "head -c " + std::to_string(kPastSds * 2) + " /dev/zero";

TEST_F(ConvertFaults, AKnownLengthPastTheTypesLimitIsRefusedBeforeWriting) {
    // SDS counts frames in 21 bits.
    {
        std::ofstream raw(work_ / "in.raw", std::ios::binary);
        const std::string zeros(kPastSds * 2, '\0');
        raw.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    ASSERT_EQ(convert("-q -t wav --in-format s16le:16000:1 - in.wav", "cat in.raw").status, 0);
    fs::remove(work_ / "in.raw");
    const Outcome sds = convert("-q in.wav out.sds");
    EXPECT_EQ(sds.status, 1) << sds.err;
    EXPECT_NE(sds.err.find("cannot write 'out.sds': "), std::string::npos) << sds.err;
    EXPECT_NE(sds.err.find("holds at most 2097151 frames"), std::string::npos) << sds.err;
    EXPECT_EQ(listing(), std::vector<std::string>{"in.wav"});

    // A sparse input of 4.4 GB: the 32-bit size fields cannot describe it.
    sparse_au("big.au", 1100000000);
    for (const char *type : {"aiff", "au", "mpc"}) {
        SCOPED_TRACE(type);
        const Outcome r = convert(std::string("-q big.au out.") + type);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("holds at most 4 GiB of audio"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("write caf, w64 or rf64 instead"), std::string::npos) << r.err;
        EXPECT_EQ(listing(), (std::vector<std::string>{"big.au", "in.wav"}));
    }
}

TEST_F(ConvertFaults, AnUnknownLengthPastTheTypesLimitFailsAndKeepsNoFile) {
    const Outcome r = convert("-q --in-format s16le:16000:1 - out.sds", kPastSdsFeed);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("error writing 'out.sds': "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("holds at most 2097151 frames"), std::string::npos) << r.err;
    EXPECT_TRUE(listing().empty()) << listing().front();

    // One frame less fits, and reads back whole.
    const std::string fits = "head -c " + std::to_string((kPastSds - 2) * 2) + " /dev/zero";
    ASSERT_EQ(convert("-q --in-format s16le:16000:1 - out.sds", fits).status, 0);
    EXPECT_EQ(read_back("out.sds").frames, static_cast<int64_t>(kPastSds - 2));
}

TEST_F(ConvertFaults, AWavOfUnknownLengthBelow4GiBIsPlainWav) {
    const Outcome r = convert("-v --in-format s16le:48000:2 - out.wav", "head -c 400000 /dev/zero");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(magic("out.wav"), "RIFF");
    // libsndfile's WAV with room for the RF64 header: an extensible WAV.
    EXPECT_TRUE(read_back("out.wav").major == SF_FORMAT_WAV ||
                read_back("out.wav").major == SF_FORMAT_WAVEX);
    EXPECT_EQ(read_back("out.wav").frames, 100000);
    EXPECT_EQ(r.err.find("RF64"), std::string::npos) << r.err;
}

// ---- Reading back what was written ----------------------------------------

// Every type --help lists, written from 0, 1, 40, 41 and 1000 frames of
// 16-bit mono, is read back by the converter itself within a time limit,
// with exactly the frames written; or it is refused with the reason, leaving
// no file (SDS of one data packet).
TEST_F(ConvertFaults, EveryTypeReadsBackWhatWasWrittenEmptyOrShort) {
    const Outcome help = convert("--help > help.txt");
    ASSERT_EQ(help.status, 0);
    std::ifstream in(work_ / "help.txt");
    const std::vector<std::string> types =
        listed_types({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    fs::remove(work_ / "help.txt");
    ASSERT_GT(types.size(), 10u);
    for (const std::string &type : types) {
        for (const uint64_t frames : {0, 1, 40, 41, 1000}) {
            SCOPED_TRACE(type + ", " + std::to_string(frames) + " frames");
            const std::string feed = "head -c " + std::to_string(frames * 2) + " /dev/urandom";
            const Outcome wrote =
                convert("-q -t " + type + " --in-format s16le:16000:1 - out." + type, feed);
            if (type == "sds" && frames >= 1 && frames <= 40) {
                EXPECT_EQ(wrote.status, 1);
                EXPECT_NE(wrote.err.find("libsndfile reads an SDS file of 40 frames or fewer "
                                         "back as empty"),
                          std::string::npos)
                    << wrote.err;
                EXPECT_TRUE(listing().empty()) << listing().front();
                continue;
            }
            ASSERT_EQ(wrote.status, 0) << wrote.err;
            // Read back by the converter, into raw: its size tells the frames.
            const Outcome read =
                type == "raw"
                    ? convert("-q --in-format s16le:16000:1 - back.raw", "cat out.raw", "timeout 20")
                    : convert("-q out." + type + " back.raw", "", "timeout 20");
            ASSERT_EQ(read.status, 0) << read.err;
            EXPECT_EQ(fs::file_size(work_ / "back.raw"), frames * 2);
            if (type == "iff" || type == "sds") {
                // From a pipe libsndfile would look for the header's end forever.
                const Outcome piped =
                    convert("-q - back2.raw", "cat out." + type, "timeout 20");
                EXPECT_EQ(piped.status, 1);
                EXPECT_NE(piped.err.find("libsndfile reads IFF (8SVX) and SDS only from a file"),
                          std::string::npos)
                    << piped.err;
            }
            fs::remove(work_ / ("out." + type));
            fs::remove(work_ / "back.raw");
        }
    }
}

// ---- NaN -------------------------------------------------------------------

// NaN has no sample value: a float input holding one is refused with where
// the first lies, as the Python module and the WebAssembly package refuse it,
// never converted to full-scale samples.
TEST_F(ConvertFaults, NanInFloatInputIsRefusedWithItsPosition) {
    struct Case {
        size_t frames, nan_frame;
        int channels, nan_channel;
        bool all_nan;
    };
    // The second lies beyond the first blocks the converter reads.
    const Case cases[] = {{3000, 0, 1, 0, true}, {300000, 200001, 2, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, frame " << c.nan_frame);
        std::vector<float> x(c.frames * c.channels, c.all_nan ? std::nanf("") : 0.25f);
        x[c.nan_frame * c.channels + c.nan_channel] = std::nanf("");
        if (!c.all_nan) // a later one is not the first
            x[(c.nan_frame + 100) * c.channels] = std::nanf("");
        SF_INFO info{};
        info.samplerate = 44100;
        info.channels = c.channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE *file = sf_open((work_ / "in.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(sf_writef_float(file, x.data(), static_cast<sf_count_t>(c.frames)),
                  static_cast<sf_count_t>(c.frames));
        sf_close(file);
        const Outcome r = convert("-q -r 48000 in.wav out.wav");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("'in.wav' holds NaN at frame " + std::to_string(c.nan_frame) +
                             ", channel " + std::to_string(c.nan_channel) +
                             " (counted from 0), which has no sample value"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(listing(), std::vector<std::string>{"in.wav"});
    }
}

// ---- Options --------------------------------------------------------------

TEST_F(ConvertFaults, ANominalTimelineBoundBeyondItsReachIsRefused) {
    ASSERT_EQ(convert("-q -t wav --in-format s16le:48000:1 - in.wav", "head -c 9600 /dev/zero")
                  .status,
              0);
    const Outcome r = convert("-q -r 44056 --nominal-timeline=5e13 in.wav out.wav");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("a nominal-timeline bound of 5e+13 ms is more than the timeline can "
                         "represent at 48000 Hz to 44056 Hz: give at most "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(listing(), std::vector<std::string>{"in.wav"});
}

// ---- Signals --------------------------------------------------------------

// The converter reading 16-bit stereo from a pipe that stays open, so that it
// is caught mid-way, with its temporary output already written to.
class RunningConversion {
  public:
    RunningConversion(const fs::path &work, rlim_t file_size_limit = RLIM_INFINITY,
                      const fs::path &err = "/dev/null") {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[0], 0);
            ::close(fds[1]);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            const rlimit limit{file_size_limit, file_size_limit};
            if (::chdir(work.c_str()) != 0 || ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(127);
            ::execl(RODUVIVIR32_CONVERT_BINARY, RODUVIVIR32_CONVERT_BINARY, "-q", "--in-format",
                    "s16le:44100:2", "-r", "48000", "-", "out.wav", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[0]);
        feed_ = fds[1];
    }
    ~RunningConversion() {
        if (feed_ >= 0)
            ::close(feed_);
        if (pid_ > 0 && !waited_)
            wait();
    }
    RunningConversion(const RunningConversion &) = delete;
    RunningConversion &operator=(const RunningConversion &) = delete;

    // Writes bytes of input; false when the converter no longer reads.
    bool feed(size_t bytes) {
        const std::string block(bytes, '\x01');
        return ::write(feed_, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    }
    void end_input() {
        ::close(feed_);
        feed_ = -1;
    }
    void signal(int signo) { ::kill(pid_, signo); }
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int feed_ = -1;
    bool waited_ = false;
};

// Waits until a file in dir holds more than a WAV header.
bool output_started(const fs::path &dir) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto &entry : fs::directory_iterator(dir))
            if (fs::file_size(entry.path()) > 100)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(ConvertFaults, EverySignalThatEndsTheRunRemovesTheTemporaryFile) {
    ::signal(SIGPIPE, SIG_IGN);
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                      SIGVTALRM, SIGPROF, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(signo));
        RunningConversion run(work_);
        ASSERT_TRUE(run.feed(44100 * 4 / 10));
        ASSERT_TRUE(output_started(work_)) << "the converter never started writing";
        run.signal(signo);
        const int status = run.wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << status;
        EXPECT_TRUE(listing().empty()) << listing().front();
    }
}

TEST_F(ConvertFaults, AFileSizeLimitIsAWriteError) {
    ::signal(SIGPIPE, SIG_IGN);
    const fs::path err = root_ / "stderr";
    RunningConversion run(work_, 65536, err);
    run.feed(1000000); // the converter stops reading at the limit
    run.end_input();
    const int status = run.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("error writing 'out.wav': File too large"), std::string::npos) << text;
    EXPECT_TRUE(listing().empty()) << listing().front();
}

// ---- 4 GiB (long) ----------------------------------------------------------

constexpr uint64_t kBigFrames = 1100000000; // 4.4 GB of 16-bit stereo
const std::string kBigFeed = "head -c " + std::to_string(kBigFrames * 4) + " /dev/zero";

// The outputs are real files of 4.4 GB each; a disk without room for them
// cannot tell a fault of the converter from its own.
#define SKIP_WITHOUT_ROOM_FOR_BIG_OUTPUTS()                                                        \
    do {                                                                                          \
        if (fs::space(work_).available < 10'000'000'000ull)                                       \
            GTEST_SKIP() << "needs 10 GB free beside the work folder";                            \
    } while (0)

TEST_F(ConvertFaults, DISABLED_AWavPast4GiBIsWrittenAsRf64) {
    SKIP_WITHOUT_ROOM_FOR_BIG_OUTPUTS();
    // Length unknown (a pipe), then known (a file).
    const Outcome piped = convert("-v --in-format s16le:48000:2 - out.wav", kBigFeed);
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(magic("out.wav"), "RF64");
    EXPECT_EQ(read_back("out.wav").frames, static_cast<int64_t>(kBigFrames));
    EXPECT_NE(piped.err.find("RF64 (RIFF 64), Signed 16 bit PCM (WAV cannot hold 4 GiB"),
              std::string::npos)
        << piped.err;
    fs::remove(work_ / "out.wav");

    sparse_au("big.au", kBigFrames);
    const Outcome known = convert("-v big.au out.wav");
    ASSERT_EQ(known.status, 0) << known.err;
    EXPECT_EQ(magic("out.wav"), "RF64");
    EXPECT_EQ(read_back("out.wav").frames, static_cast<int64_t>(kBigFrames));
    EXPECT_NE(known.err.find("(WAV cannot hold 4 GiB"), std::string::npos) << known.err;
}

TEST_F(ConvertFaults, DISABLED_AnAiffOfUnknownLengthPast4GiBFailsAndKeepsNoFile) {
    SKIP_WITHOUT_ROOM_FOR_BIG_OUTPUTS();
    const Outcome r = convert("-q --in-format s16le:48000:2 - out.aiff", kBigFeed);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("error writing 'out.aiff': AIFF (Apple/SGI) holds at most 4 GiB"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(listing().empty()) << listing().front();
}

}  // namespace
