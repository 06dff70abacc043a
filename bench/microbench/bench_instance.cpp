// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "microbench/bench_instance.h"

#include "arb/derived_table.h"
#include "roduvivir32_instance.h"

namespace roduvivir_bench {

// Keeps one converter instance inside a vector it owns, seeds that instance's history with noise,
// and counts the multiply-accumulates a path spends per output frame. A successful open has to
// come first, because the other helpers read fields of the record at the start of that buffer. The
// counting helpers only read, so they can run after the timed loop.
bool BenchInstance::open(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                         uint32_t pcm_format) {
    const Zelvor_Param param{in_rate, channels, out_rate, channels, pcm_format};
    uint32_t size = 0, scratch = 0;
    if (Zelvor_GetBufferSize(&size, &scratch, &param) != 0) return false;
    // Rounds bytes up to whole 64-bit words: 100 bytes become 13 words.
    buffer_.assign((size + 7) / 8, 0);
    void *handle = nullptr;
    return Zelvor_Open(&handle, buffer_.data(), &param) == 0;
}

uint32_t BenchInstance::fill_history() {
    Zelvor_Instance *inst = get();
    const uint32_t samples =
        ZELVOR_HISTORY_FRAMES * (inst->in_channels == 2 && inst->out_channels == 2 ? 2 : 1);
    uint32_t state = 12345;
    for (uint32_t i = 0; i < samples; ++i) {
        state = state * 1664525u + 1013904223u;  // LCG: deterministic noise
        const int32_t v = static_cast<int32_t>(state >> 16) - 32768;  // 16-bit range
        if (inst->pcm_format == 0) {
            static_cast<int16_t *>(inst->history)[i] = static_cast<int16_t>(v / 2);
        } else {
            // v spans -32768 to 32767, so the product stays within 2^30, half of full scale.
            static_cast<int32_t *>(inst->history)[i] = v * 32768;
        }
    }
    inst->hist_fill = ZELVOR_HISTORY_FRAMES;
    inst->hist_base = inst->hist_need;
    // hist_need frames stay free at both ends for the filter's reach: a need of 20 leaves 984.
    return ZELVOR_HISTORY_FRAMES - 2 * inst->hist_need;
}

uint32_t arbitrary_taps(uint32_t f, uint32_t scale) {
    // Tap positions are in 1/128 of a derived-table entry; each wing stops at
    // its last point, as the kernel's loops do.
    auto wing = [scale](uint32_t first, uint32_t points) {
        const uint32_t end = points * 128;
        // Rounds up: start 50, end 256 and scale 100 give 3 taps, at 50, 150 and 250.
        return first >= end ? 0u : (end - first + scale - 1) / scale;
    };
    using roduvivir::kHalfFilterPoints;
    // At f = 0 the second wing starts one scale out, so the centre tap counts once.
    return wing((f * scale) >> 15, kHalfFilterPoints) +
           wing(((32768 - f) * scale) >> 15, kHalfFilterPoints - 1);
}

double macs_per_output(const Zelvor_Instance *inst, KernelKind kind, uint32_t channels) {
    switch (kind) {
        case KernelKind::Table:
            return 2.0 * inst->tap_count * channels;
        case KernelKind::Interpolator:
            return channels;
        case KernelKind::Copy:
            return 0.0;
        case KernelKind::Arbitrary:
            break;
    }
    // Average over the fractions a long run of outputs visits.
    const uint32_t step = static_cast<uint32_t>(inst->phase_step);
    uint64_t taps = 0;
    uint32_t f = 0;
    constexpr uint32_t kOutputs = 1 << 16;
    for (uint32_t i = 0; i < kOutputs; ++i) {
        taps += arbitrary_taps(f, inst->phase_count);
        // Only the fraction matters. Its cycle length is a power of two up to 32768, so 65536
        // outputs average whole cycles.
        f = (f + step) & 32767;
    }
    return (1.0 + channels) * static_cast<double>(taps) / kOutputs;
}

}  // namespace roduvivir_bench
