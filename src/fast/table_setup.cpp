// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Table-path set-up: turns an equal or table-served rate pair into the phase,
// tap and gain fields the table kernels read.
#include <cstring>

#include "fast/phase_rows.h"
#include "interface/instance_layout.h"
#include "interface/rate_pair.h"
#include "kernel/q25_position.h"
#include "roduvivir32.h"
#include "tables/filter_gain.h"

using namespace roduvivir;

namespace {

// The prototype's half length in prototype samples: the window reaches this
// far either side of the centre. A table spans one sample more (18 P + 1
// entries, the centre last), its first P entries zero.
constexpr uint32_t kPrototypeHalfLength = 17;
constexpr uint32_t kTableSpan = kPrototypeHalfLength + 1;

void set_equal_rates(Zelvor_Instance *inst) {
    inst->coef = nullptr;
    inst->hist_need = 1;
    inst->phase_count = 0;
    inst->tap_count = 0;
    inst->phase_step = 0;
    inst->int_step = 0;
    inst->gain = 0;
}

}  // namespace

extern "C" void ZELVOR32_fastZuvReInit(Zelvor_Instance *inst, uint32_t in_rate,
                                       uint32_t out_rate) {
    inst->arb_active = 0;
    // The area behind the history may hold the arbitrary path's table or
    // coefficients of another pair; the vector kernels rebuild on first use.
    invalidate_phase_rows(inst);
    uint32_t l = 0, s = 0, factor = 0;
    const int16_t *table = nullptr;
    if (in_rate == out_rate || !GetTableRelation(in_rate, out_rate, &l, &s, &table, &factor)) {
        // Callers pass only equal or table-served pairs; an unserved one gets
        // the equal-rate fields rather than a table it would read outside of.
        set_equal_rates(inst);
        return;
    }
    const uint32_t phases = factor * l;
    if (in_rate < out_rate) {
        inst->tap_count = kPrototypeHalfLength;
        inst->hist_need = kPrototypeHalfLength + 1;
        inst->phase_count = phases;
        inst->phase_step = -static_cast<int32_t>(s * factor);
        inst->int_step = 0;
        inst->gain = filter_gain(in_rate, out_rate);
    } else {
        const uint64_t span = uint64_t{kPrototypeHalfLength} * l;
        const uint32_t taps = static_cast<uint32_t>((span + s - 1) / s);
        inst->tap_count = taps;
        inst->phase_count = factor * s;
        inst->hist_need = taps + 1;
        inst->int_step = l / s;
        inst->phase_step = -static_cast<int32_t>(factor * (l % s));
        inst->gain = filter_gain(in_rate, out_rate);
    }
    // Entry 18P - TQ: the sample T input frames before an output on a frame.
    inst->coef = table + (kTableSpan * phases - inst->tap_count * inst->phase_count);

    // A phase kept from the previous pair may not fit the new phase count;
    // derive it from the shared fractional position as the interpolator does.
    const int64_t q = inst->phase_count;
    if (q > 0 && inst->phase >= q) {
        inst->phase = phase_from_position(static_cast<int32_t>(q), inst->frac_pos);
    }
}

extern "C" void ZELVOR32_fastZuvReset(Zelvor_Instance *inst) {
    std::memset(inst->history, 0, kFastHistoryFrames * history_frame_bytes(inst));
    inst->phase = 0;
    inst->hist_base = inst->hist_need;
    inst->hist_fill = inst->hist_need;
}

extern "C" void ZELVOR32_fastZuvInit(Zelvor_Instance *inst, uint32_t in_rate, uint32_t out_rate,
                                     uint32_t in_channels, uint32_t out_channels) {
    place_history(inst, in_channels, out_channels);
    ZELVOR32_fastZuvReInit(inst, in_rate, out_rate);
    ZELVOR32_fastZuvReset(inst);
}
