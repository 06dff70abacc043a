// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Where things lie in an instance's working buffer, and the sizes derived
// from the record's format and channel counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/history_frames.h"
#include "roduvivir32.h"

namespace roduvivir {

// Allowance for the record in every working-buffer size.
inline constexpr uint32_t kRecordAllowance = 136;
inline constexpr uint32_t kDerivedTableEntries = 8706;

inline bool history_is_stereo(uint32_t in_channels, uint32_t out_channels) {
    return in_channels == 2 && out_channels == 2;
}
inline bool history_is_stereo(const Zelvor_Instance *inst) {
    return history_is_stereo(inst->in_channels, inst->out_channels);
}

// Bytes of one history sample: 16-bit for format 0, full-scale 32-bit otherwise.
// Output samples have the history's width.
inline constexpr uint32_t history_sample_bytes(uint32_t pcm_format) {
    return pcm_format == 0 ? 2u : 4u;
}
inline constexpr uint32_t output_sample_bytes(uint32_t pcm_format) {
    return history_sample_bytes(pcm_format);
}
// Bytes of one input sample: 16-bit for formats 0 and 1, 32-bit words otherwise.
inline constexpr uint32_t input_sample_bytes(uint32_t pcm_format) {
    return pcm_format <= 1 ? 2u : 4u;
}

// The working buffer an instance needs: the record, the fast path's history
// (one plane per channel on a stereo history) and the derived table.
inline constexpr uint32_t instance_buffer_bytes(uint32_t pcm_format, bool stereo) {
    const uint32_t sample = history_sample_bytes(pcm_format);
    return kRecordAllowance + (stereo ? 2u : 1u) * kFastHistoryFrames * sample +
           kDerivedTableEntries * sample;
}
static_assert(instance_buffer_bytes(0, false) == 19600 && instance_buffer_bytes(0, true) == 21652);
static_assert(instance_buffer_bytes(3, false) == 39064 && instance_buffer_bytes(3, true) == 43168);

// Bytes of 1024 samples of one channel: the distance from history to work on a
// stereo history, and from work to the derived table.
inline uint32_t history_plane_bytes(uint32_t pcm_format) {
    return kHistoryFrames * history_sample_bytes(pcm_format);
}

inline uint32_t history_frame_bytes(const Zelvor_Instance *inst) {
    return history_sample_bytes(inst->pcm_format) * (history_is_stereo(inst) ? 2u : 1u);
}

inline unsigned char *record_end(Zelvor_Instance *inst) {
    return reinterpret_cast<unsigned char *>(inst) + sizeof(Zelvor_Instance);
}

// Places history and work; both path initialisations use the same places so
// that a rate change can move an instance between paths without moving its
// history.
inline void place_history(Zelvor_Instance *inst, uint32_t in_channels, uint32_t out_channels) {
    unsigned char *history = record_end(inst);
    inst->history = history;
    inst->work = history + (history_is_stereo(in_channels, out_channels)
                                ? history_plane_bytes(inst->pcm_format)
                                : 0u);
}

}  // namespace roduvivir
