// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The program bench/run-arm-count.sh runs under qemu-aarch64 with the
// instruction-counting plugin (bench/arm/insncount.c): converts FRAMES frames
// of full-band noise with one converter, in 1024-frame blocks through its
// streaming API, and prints the output frames it got. The script runs it
// twice (FRAMES and 2 * FRAMES) and divides the difference of the two counts
// by the difference of the outputs: the instructions one output frame costs,
// set-up and start-up excluded. Every count includes making the 16-bit noise,
// the same for every converter (`noise` makes it and converts nothing); ours
// with 32-bit samples also widens it.
//
//   roduvivir32-armcount ours16|ours32|soxr-lq|soxr-mq|speex-q3|noise IN OUT CHANNELS FRAMES
//   roduvivir32-armcount floor IN OUT CHANNELS
//
// `floor` prints, for 16-bit and 32-bit samples, the fewest instructions an
// output frame of our filter could take at full NEON width: its
// multiply-accumulates (four 16 x 16 -> 32-bit or two 32 x 32 -> 64-bit
// products per instruction; on the arbitrary path also one multiply per
// eight interpolated coefficients), its 16-byte loads of samples and
// coefficients (two 16-bit values per tap on the arbitrary path, one on the
// table path), and one reduction per channel; nothing for scaling, storing,
// stepping, staging or the noise.
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "microbench/bench_instance.h"
#include "roduvivir32.h"
#include "roduvivir32_instance.h"

namespace {

constexpr uint32_t kBlock = 1024;

// Full-band noise at a quarter of full scale, 16-bit and the same in 32 bits.
struct Noise {
    uint32_t state = 12345;
    void fill(int16_t *in16, uint32_t n) {
        uint32_t s = state;  // in a register, whatever the stores may alias
        for (uint32_t i = 0; i < n; ++i) {
            s = s * 1664525u + 1013904223u;
            in16[i] = static_cast<int16_t>(static_cast<int16_t>(s >> 16) / 4);
        }
        state = s;
    }
    void fill(int16_t *in16, int32_t *in32, uint32_t n) {
        fill(in16, n);
        for (uint32_t i = 0; i < n; ++i) in32[i] = int32_t{in16[i]} * 65536;
    }
};

struct Job {
    uint32_t in, out, channels;
    long frames;
};

long run_ours(const Job &job, uint32_t format) {
    const Zelvor_Param p{job.in, job.channels, job.out, job.channels, format};
    uint32_t size = 0, scratch = 0;
    if (Zelvor_GetBufferSize(&size, &scratch, &p) != 0) return -1;
    std::vector<uint64_t> memory(size / 8 + 1);
    void *h = nullptr;
    if (Zelvor_Open(&h, memory.data(), &p) != 0) return -1;
    const uint32_t sample = format == 0 ? 2 : 4;
    const uint32_t room = kBlock * (job.out / job.in + 2) + 64;
    std::vector<int16_t> in16(kBlock * job.channels);
    std::vector<int32_t> in32(kBlock * job.channels);
    std::vector<int32_t> out(room * job.channels);
    Noise noise;
    long produced = 0;
    for (long done = 0; done < job.frames; done += kBlock) {
        if (format == 0) {
            noise.fill(in16.data(), kBlock * job.channels);
        } else {
            noise.fill(in16.data(), in32.data(), kBlock * job.channels);
        }
        const unsigned char *src = format == 0 ? reinterpret_cast<const unsigned char *>(in16.data())
                                               : reinterpret_cast<const unsigned char *>(in32.data());
        uint32_t left = kBlock * job.channels * sample;
        while (left > 0) {
            uint32_t in_bytes = left, out_bytes = room * job.channels * sample;
            const int32_t used = Zelvor_Process(h, nullptr, src, &in_bytes, out.data(), &out_bytes);
            if (used <= 0 && out_bytes == 0) break;
            src += used;
            left -= static_cast<uint32_t>(used);
            produced += out_bytes / (job.channels * sample);
        }
    }
    return produced;
}

// A peer's run: convert(in, out, room) converts one block of 16-bit noise
// and returns the output frames it wrote.
template <class Convert>
long run_peer(const Job &job, Convert convert) {
    const uint32_t room = kBlock * (job.out / job.in + 2) + 64;
    std::vector<int16_t> in(kBlock * job.channels), out(room * job.channels);
    Noise noise;
    long produced = 0;
    for (long done = 0; done < job.frames; done += kBlock) {
        noise.fill(in.data(), kBlock * job.channels);
        produced += convert(in.data(), out.data(), room);
    }
    return produced;
}

long run_soxr(const Job &job, unsigned long quality) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t q = soxr_quality_spec(quality, 0);
    soxr_error_t error = nullptr;
    soxr_t s = soxr_create(job.in, job.out, job.channels, &error, &io, &q, nullptr);
    if (error != nullptr) return -1;
    const long produced = run_peer(job, [s](const int16_t *in, int16_t *out, uint32_t room) {
        size_t used = 0, got = 0;
        soxr_process(s, in, kBlock, &used, out, room, &got);
        return static_cast<long>(got);
    });
    soxr_delete(s);
    return produced;
}

long run_speex(const Job &job, int quality) {
    int error = 0;
    SpeexResamplerState *s = speex_resampler_init(job.channels, job.in, job.out, quality, &error);
    if (s == nullptr) return -1;
    const long produced = run_peer(job, [s](const int16_t *in, int16_t *out, uint32_t room) {
        spx_uint32_t used = kBlock, got = room;
        speex_resampler_process_interleaved_int(s, in, &used, out, &got);
        return static_cast<long>(got);
    });
    speex_resampler_destroy(s);
    return produced;
}

long run_noise(const Job &job) {
    std::vector<int16_t> in(kBlock * job.channels);
    Noise noise;
    for (long done = 0; done < job.frames; done += kBlock) {
        noise.fill(in.data(), kBlock * job.channels);
        // Keeps the noise from being optimised away.
        asm volatile("" : : "r"(in.data()) : "memory");
    }
    // Output frames as the conversion would give them.
    return static_cast<long>(job.frames * static_cast<double>(job.out) / job.in);
}

// The floor for one sample width (see the top of the file).
double floor_of(const Job &job, uint32_t format) {
    roduvivir_bench::BenchInstance b;
    if (!b.open(job.in, job.out, job.channels, format)) return -1;
    const Zelvor_Instance *inst = b.get();
    const double hc = job.channels;
    const double lanes = format == 0 ? 4 : 2;
    const double sample = Zelvor_InputSampleBytes(format);
    if (Zelvor_InstancePath(inst) == ZELVOR_PATH_ARBITRARY) {
        const double macs = roduvivir_bench::macs_per_output(inst, roduvivir_bench::KernelKind::Arbitrary,
                                                             job.channels);
        const double taps = macs / (1 + hc);
        return taps * hc / lanes + taps / 8 + taps * hc * sample / 16 + taps * 4 / 16 + hc;
    }
    const double taps = 2.0 * inst->tap_count;
    return taps * hc / lanes + taps * hc * sample / 16 + taps * 2 / 16 + hc;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string who = argc > 1 ? argv[1] : "";
    if (who == "floor" && argc == 5) {
        const Job job{static_cast<uint32_t>(std::atoi(argv[2])), static_cast<uint32_t>(std::atoi(argv[3])),
                      static_cast<uint32_t>(std::atoi(argv[4])), 0};
        std::printf("%.1f %.1f\n", floor_of(job, 0), floor_of(job, 3));
        return 0;
    }
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: %s ours16|ours32|soxr-lq|soxr-mq|speex-q3|noise IN OUT CHANNELS FRAMES\n"
                     "       %s floor IN OUT CHANNELS\n",
                     argv[0], argv[0]);
        return 2;
    }
    const Job job{static_cast<uint32_t>(std::atoi(argv[2])), static_cast<uint32_t>(std::atoi(argv[3])),
                  static_cast<uint32_t>(std::atoi(argv[4])), std::atol(argv[5])};
    long produced = -1;
    if (who == "ours16") produced = run_ours(job, 0);
    if (who == "ours32") produced = run_ours(job, 3);
    if (who == "soxr-lq") produced = run_soxr(job, SOXR_LQ);
    if (who == "soxr-mq") produced = run_soxr(job, SOXR_MQ);
    if (who == "speex-q3") produced = run_speex(job, 3);
    if (who == "noise") produced = run_noise(job);
    if (produced < 0) {
        std::fprintf(stderr, "%s: cannot convert %u -> %u, %u channels\n", who.c_str(), job.in, job.out,
                     job.channels);
        return 1;
    }
    std::printf("%ld\n", produced);
    return 0;
}
