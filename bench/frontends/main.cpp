// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What the front ends' whole-signal path costs beside the library, 16-bit
// samples (pcm_format 0), mono and stereo, on the comparison pairs. Three
// conversions of the same signal, run side by side (their repetitions
// interleaved, the best of each kept):
//   library    Zelvor_Process over the signal in blocks of 1024 input frames,
//              the state kept, as the comparison runs it;
//   resample   the host layer's one-shot conversion of an array into an
//              array (host::resample, what Python's and the WebAssembly
//              package's resample() run), leading zeros and delay removed,
//              tail drained;
//   converter  roduvivir32-convert's own job, in process: a 16-bit WAV file
//              in a private temporary folder to another, read and written
//              through libsndfile.
// Prints CSV: in_rate,out_rate,channels,library,resample,converter, each in
// millions of output frames per second.
//
//   roduvivir32-frontends [SECONDS [REPETITIONS]]
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "compare/signals.h"
#include "convert/job.h"
#include "convert/options.h"
#include "host/one_shot.h"
#include "rate_pairs.h"
#include "roduvivir32.h"

namespace {

using clock_type = std::chrono::steady_clock;
using roduvivir_bench::RatePair;

constexpr uint32_t block_frames = 1024;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Output frames per second of one conversion, the best so far kept.
struct Best {
    double rate = 0.0;
    void add(uint64_t frames, double seconds) { rate = std::max(rate, double(frames) / seconds); }
};

class Case {
  public:
    Case(const RatePair &pair, uint32_t channels, double seconds, const std::string &folder)
        : pair_(pair), channels_(channels),
          in_(roduvivir_compare::render<int16_t>(
              roduvivir_compare::test_sweep(pair.in_rate, seconds), pair.in_rate,
              static_cast<size_t>(seconds * pair.in_rate), channels)),
          frames_(in_.size() / channels),
          out_(host::resampled_frames(frames_, pair.in_rate, pair.out_rate) * channels),
          in_path_(folder + "/in.wav"), out_path_(folder + "/out.wav") {
        write_input();
    }

    void run_library() {
        const Zelvor_Param param{pair_.in_rate, channels_, pair_.out_rate, channels_,
                                 ZELVOR_PCM_S16};
        uint32_t size = 0, scratch = 0;
        Zelvor_GetBufferSize(&size, &scratch, &param);
        std::vector<uint64_t> work((size + 7) / 8);
        void *handle = nullptr;
        if (Zelvor_Open(&handle, work.data(), &param) != 0)
            fail("Zelvor_Open refused the pair");
        const size_t room =
            size_t{block_frames} * pair_.out_rate / pair_.in_rate + 2 * block_frames;
        std::vector<int16_t> block(room * channels_);
        const uint32_t frame_bytes = channels_ * 2;
        uint64_t made = 0;
        const auto start = clock_type::now();
        for (size_t at = 0; at < frames_;) {
            uint32_t in_bytes =
                static_cast<uint32_t>(std::min<size_t>(block_frames, frames_ - at)) * frame_bytes;
            uint32_t out_bytes = static_cast<uint32_t>(block.size() * 2);
            const int32_t used = Zelvor_Process(handle, nullptr, in_.data() + at * channels_,
                                                &in_bytes, block.data(), &out_bytes);
            if (used <= 0)
                fail("Zelvor_Process consumed nothing");
            at += static_cast<uint32_t>(used) / frame_bytes;
            made += out_bytes / frame_bytes;
        }
        library_.add(made, seconds_since(start));
    }

    void run_resample() {
        const auto start = clock_type::now();
        host::resample(in_.data(), frames_, channels_, pair_.in_rate, pair_.out_rate, out_.data());
        resample_.add(out_.size() / channels_, seconds_since(start));
    }

    void run_converter() {
        convert::Options options;
        options.input = in_path_;
        options.output = out_path_;
        options.rate = pair_.out_rate;
        options.quiet = true;
        // A new file each time: replacing one makes the file system write
        // the old one's blocks out first, which is the disk's time.
        std::filesystem::remove(out_path_);
        const auto start = clock_type::now();
        convert::run_job(options);
        converter_.add(out_.size() / channels_, seconds_since(start));
    }

    void print() const {
        std::printf("%u,%u,%u,%.2f,%.2f,%.2f\n", pair_.in_rate, pair_.out_rate, channels_,
                    library_.rate / 1e6, resample_.rate / 1e6, converter_.rate / 1e6);
        std::fflush(stdout);
    }

  private:
    [[noreturn]] void fail(const char *why) const {
        std::fprintf(stderr, "%u -> %u, %u channels: %s\n", pair_.in_rate, pair_.out_rate,
                     channels_, why);
        std::exit(1);
    }

    void write_input() const {
        SF_INFO info{};
        info.samplerate = static_cast<int>(pair_.in_rate);
        info.channels = static_cast<int>(channels_);
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *file = sf_open(in_path_.c_str(), SFM_WRITE, &info);
        if (file == nullptr ||
            sf_writef_short(file, in_.data(), static_cast<sf_count_t>(frames_)) !=
                static_cast<sf_count_t>(frames_))
            fail("cannot write the input file");
        sf_close(file);
    }

    RatePair pair_;
    uint32_t channels_;
    std::vector<int16_t> in_;
    size_t frames_;
    std::vector<int16_t> out_;
    std::string in_path_, out_path_;
    Best library_, resample_, converter_;
};

} // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 7;
    std::string folder = (std::filesystem::temp_directory_path() / "roduvivir32-frontends-XXXXXX");
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("in_rate,out_rate,channels,library,resample,converter\n");
    int status = 0;
    try {
        for (const RatePair &pair : roduvivir_bench::kRatePairs) {
            for (uint32_t channels : {1u, 2u}) {
                Case c(pair, channels, seconds, folder);
                for (int r = 0; r < repetitions; ++r) {
                    c.run_library();
                    c.run_resample();
                    c.run_converter();
                }
                c.print();
            }
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "roduvivir32-frontends: %s\n", error.what());
        status = 1;
    }
    std::filesystem::remove_all(folder);
    return status;
}
