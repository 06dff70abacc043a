/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/*
 * roduvivir32 — reading an open instance.
 *
 * Plain C (C99) helpers over the records of roduvivir32.h for front ends that
 * report on a conversion or plan around it: which path an instance runs,
 * whether it can produce output at all, whether a rate glide is under way,
 * how many output frames come before the one at input time 0, the instances
 * of the multichannel wrapper, and the sample sizes of each format. Every
 * helper is static inline and reads the record only, so the library exports
 * nothing for them and they change nothing.
 */
#ifndef RODUVIVIR32_INSTANCE_H
#define RODUVIVIR32_INSTANCE_H

#include <stdint.h>

#include "roduvivir32.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Frames the history holds. A kernel runs only once the history holds more
 * than twice hist_need frames, so an instance whose hist_need is half of this
 * or more converts nothing. */
#define ZELVOR_HISTORY_FRAMES 1024u

/* The path an instance converts on; the values are fixed. */
typedef enum Zelvor_Path {
    ZELVOR_PATH_TABLE = 0,         /* polyphase filter from a prototype table */
    ZELVOR_PATH_ARBITRARY = 1,     /* arbitrary-ratio filter interpolated from the prototype */
    ZELVOR_PATH_INTERPOLATION = 2, /* equal rates, pcm_format 0: linear interpolator */
    ZELVOR_PATH_BYPASS = 3         /* equal rates, pcm_format 1 to 3: copy */
} Zelvor_Path;

/* The path of the rate pair the instance converts now (the new one from a
 * rate change on, also while the glide to it runs). */
static inline Zelvor_Path Zelvor_InstancePath(const Zelvor_Instance *inst)
{
    if (inst->same_rate != 0)
        return inst->pcm_format == ZELVOR_PCM_S16 ? ZELVOR_PATH_INTERPOLATION : ZELVOR_PATH_BYPASS;
    return inst->arb_active != 0 ? ZELVOR_PATH_ARBITRARY : ZELVOR_PATH_TABLE;
}

/* 1 when the instance's filter fits the history, so that input brings
 * output; 0 for downsampling beyond the library's reach, where the instance
 * fills its history and then neither consumes nor produces. */
static inline int Zelvor_InstanceCanProduce(const Zelvor_Instance *inst)
{
    return inst->hist_need < ZELVOR_HISTORY_FRAMES / 2;
}

/* 1 while a rate glide runs: the linear interpolator serves the stream and
 * moves the ratio toward the new input rate's, one output frame at a time,
 * until a driver has seen the glide out. At equal rates in pcm_format 1 to 3
 * the bypass copy serves the stream from the rate change on and nothing
 * counts the glide down, so the record's gliding flag stays set there while
 * no glide runs. */
static inline int Zelvor_InstanceGliding(const Zelvor_Instance *inst)
{
    return inst->gliding != 0 && Zelvor_InstancePath(inst) != ZELVOR_PATH_BYPASS;
}

/* Output frames before the one at input time 0, after Zelvor_Open or
 * Zelvor_Reset, to the nearest whole frame: the hist_need leading zero
 * frames, and on the paths whose first filtered frame lies one input frame
 * before input time 0 (the arbitrary-ratio path and the interpolator) that
 * input frame's worth of output, rounded half up. */
static inline uint32_t Zelvor_InstanceLatency(const Zelvor_Instance *inst)
{
    switch (Zelvor_InstancePath(inst)) {
    case ZELVOR_PATH_INTERPOLATION:
        return inst->hist_need + 1;
    case ZELVOR_PATH_ARBITRARY: {
        /* phase_step is the input step per output frame in 1/32768 of a frame. */
        const uint64_t step = inst->phase_step > 0 ? (uint64_t)inst->phase_step : 32768u;
        return inst->hist_need + (uint32_t)((2u * 32768u + step) / (2u * step));
    }
    default:
        return inst->hist_need;
    }
}

/* The wrapper's instances: one per channel pair, then one for an odd last
 * channel. Instance i serves channels 2i and 2i + 1 (the last alone when the
 * count is odd); all run the same rate pair and format. */
static inline uint32_t Zelvor_MultiChannel_InstanceCount(const Zelvor_MultiInstance *multi)
{
    return (multi->in_channels + 1) / 2;
}

static inline Zelvor_Instance *Zelvor_MultiChannel_Instance(const Zelvor_MultiInstance *multi,
                                                            uint32_t i)
{
    return (Zelvor_Instance *)multi->handles[i];
}

/* Bytes of one input and one output sample of a pcm_format (0 to 3). */
static inline uint32_t Zelvor_InputSampleBytes(uint32_t pcm_format)
{
    return pcm_format <= ZELVOR_PCM_S16_TO_S32 ? 2u : 4u;
}

static inline uint32_t Zelvor_OutputSampleBytes(uint32_t pcm_format)
{
    return pcm_format == ZELVOR_PCM_S16 ? 2u : 4u;
}

#ifdef __cplusplus
}
#endif

#endif /* RODUVIVIR32_INSTANCE_H */
