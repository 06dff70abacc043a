// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Arbitrary-ratio set-up: derived filter table and the per-rate step, cut-off
// scale, gain and history span.
#include <cstring>

#include "arb/derived_table.h"
#include "interface/instance_layout.h"
#include "roduvivir32.h"
#include "tables/filter_gain.h"

using namespace roduvivir;

// Set-up derives the filter table, step and gain from the rates and puts the read position behind
// silence. Both rates must be non-zero, as they are divisors, and out_rate must already be in the
// record. A re-init alone leaves history and position untouched.
extern "C" void ZELVOR32_arbZuvReInit(Zelvor_Instance *inst, uint32_t in_rate) {
    const uint64_t in = in_rate;
    const uint64_t out = inst->out_rate;
    inst->gain = filter_gain(in, out);

    int16_t *table = derived_table_in(inst);
    build_derived_table(table);

    // in/out in Q15, rounded half up.
    const uint32_t step = static_cast<uint32_t>((in * 65536 + out) / (2 * out));
    inst->coef = table;
    inst->coef_delta = table + kDeltaOffset;
    inst->phase_step = static_cast<int32_t>(step);
    inst->arb_active = 1;
    inst->target_ratio = step * 1024u;
    // Downsampling widens the filter's span: 48000 to 44100 gives step 35666 and 40 frames, while
    // upsampling stays at 37.
    const uint64_t widest = step > 32768u ? step : 32768u;
    inst->hist_need = static_cast<uint32_t>((widest * 70) >> 16) + 2;
    const uint64_t lower = in < out ? in : out;
    // Exactly 32768 whenever out is at least in, the value ForColumns tests for.
    inst->phase_count = static_cast<uint32_t>((lower * 65536 + in) / (2 * in));
}

extern "C" void ZELVOR32_arbZuvReset(Zelvor_Instance *inst) {
    std::memset(inst->history, 0, kHistoryFrames * history_frame_bytes(inst));
    inst->frac_pos = 0;
    // Starting behind hist_need zeroed frames lets the first outputs' past wing read silence.
    inst->hist_base = inst->hist_need;
    inst->hist_fill = inst->hist_need;
}

extern "C" void ZELVOR32_arbZuvInit(Zelvor_Instance *inst, uint32_t in_rate, uint32_t out_rate,
                                    uint32_t in_channels, uint32_t out_channels) {
    (void)out_rate;  // the record's out_rate is authoritative
    // Order matters: the reset clears the history placed here and uses the hist_need that the
    // re-init computes.
    place_history(inst, in_channels, out_channels);
    ZELVOR32_arbZuvReInit(inst, in_rate);
    ZELVOR32_arbZuvReset(inst);
}
