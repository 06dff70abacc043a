/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/**
 * \file roduvivir32_instance.h
 * \brief reading an open roduvivir32 instance
 *
 * Plain C (C99) helpers over the records of roduvivir32.h for front ends that
 * report on a conversion or plan around it: which path an instance runs,
 * whether it can produce output at all, whether a rate glide is under way,
 * how many output frames come before the one at input time 0, the instances
 * of the multichannel wrapper, and the sample sizes of each format.
 *
 * Every helper is static inline and only reads the record, so the library
 * exports nothing for them and they change nothing. They take a handle from
 * Zelvor_Open() (a Zelvor_Instance) or Zelvor_MultiChannel_Open() (a
 * Zelvor_MultiInstance), which must not be null. Like every other call on an
 * instance, they must not run while another thread uses that instance.
 */
#ifndef RODUVIVIR32_INSTANCE_H
#define RODUVIVIR32_INSTANCE_H

#include <stdint.h>

#include "roduvivir32.h"

#ifdef __cplusplus
extern "C" {
#endif

/** \name Instance helpers
 * @{ */

/** Frames the history holds. A kernel runs only once the history holds more
 * than twice hist_need frames, so an instance whose hist_need is half of this
 * or more converts nothing. */
#define ZELVOR_HISTORY_FRAMES 1024u

/** The path an instance converts on; the values are fixed. */
typedef enum Zelvor_Path {
    ZELVOR_PATH_TABLE = 0,         /**< Polyphase filter from a prototype table. */
    ZELVOR_PATH_ARBITRARY = 1,     /**< Arbitrary-ratio filter interpolated from the prototype. */
    ZELVOR_PATH_INTERPOLATION = 2, /**< Equal rates, pcm_format 0: linear interpolator. */
    ZELVOR_PATH_BYPASS = 3         /**< Equal rates, pcm_format 1 to 3: copy. */
} Zelvor_Path;

/**
 * Tells the path of the rate pair the instance converts now.
 *
 * After Zelvor_SetSamplingRate() that is the new pair's path, also while the
 * glide to it runs (the linear interpolator serves the glide itself).
 *
 * \param inst the instance (the handle)
 * \return the path.
 * \sa Zelvor_InstanceGliding()
 */
static inline Zelvor_Path Zelvor_InstancePath(const Zelvor_Instance *inst)
{
    if (inst->same_rate != 0)
        return inst->pcm_format == ZELVOR_PCM_S16 ? ZELVOR_PATH_INTERPOLATION : ZELVOR_PATH_BYPASS;
    return inst->arb_active != 0 ? ZELVOR_PATH_ARBITRARY : ZELVOR_PATH_TABLE;
}

/**
 * Tells whether input brings output.
 *
 * \param inst the instance (the handle)
 * \return 1 when the instance's filter fits the history, so that input brings
 *         output; 0 for downsampling beyond the library's reach, where the
 *         instance fills its history and then neither consumes nor produces.
 */
static inline int Zelvor_InstanceCanProduce(const Zelvor_Instance *inst)
{
    return inst->hist_need < ZELVOR_HISTORY_FRAMES / 2;
}

/**
 * Tells whether a rate glide runs.
 *
 * While it runs, the linear interpolator serves the stream and moves the
 * ratio toward the new input rate's, one output frame at a time, until a
 * driver has seen the glide out. At equal rates in pcm_format 1 to 3 the
 * bypass copy serves the stream from the rate change on and nothing counts
 * the glide down, so the record's gliding flag stays set there while no
 * glide runs; this helper says 0 there.
 *
 * \param inst the instance (the handle)
 * \return 1 while a glide runs, else 0.
 * \sa Zelvor_SetSamplingRate()
 */
static inline int Zelvor_InstanceGliding(const Zelvor_Instance *inst)
{
    return inst->gliding != 0 && Zelvor_InstancePath(inst) != ZELVOR_PATH_BYPASS;
}

/**
 * Gives the latency in output frames.
 *
 * That is the output frames before the one at input time 0, after
 * Zelvor_Open() or Zelvor_Reset(), to the nearest whole frame: the hist_need
 * leading zero frames, and on the paths whose first filtered frame lies one
 * input frame before input time 0 (the arbitrary-ratio path and the
 * interpolator) that input frame's worth of output, rounded half up.
 *
 * \param inst the instance (the handle)
 * \return the latency, output frames.
 */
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

/**
 * Gives the number of instances of a multichannel wrapper: one per channel
 * pair, then one for an odd last channel.
 *
 * \param multi the wrapper (the handle from Zelvor_MultiChannel_Open())
 * \return the instance count, 1 to 4.
 * \sa Zelvor_MultiChannel_Instance()
 */
static inline uint32_t Zelvor_MultiChannel_InstanceCount(const Zelvor_MultiInstance *multi)
{
    return (multi->in_channels + 1) / 2;
}

/**
 * Gives one instance of a multichannel wrapper, for the other helpers.
 *
 * Instance i serves channels 2i and 2i + 1 (the last alone when the count is
 * odd); all run the same rate pair and format. The instance lies in the
 * wrapper's working buffer; it must not be driven on its own.
 *
 * \param multi the wrapper (the handle from Zelvor_MultiChannel_Open())
 * \param i     the instance, below Zelvor_MultiChannel_InstanceCount()
 * \return the instance.
 */
static inline Zelvor_Instance *Zelvor_MultiChannel_Instance(const Zelvor_MultiInstance *multi,
                                                            uint32_t i)
{
    return (Zelvor_Instance *)multi->handles[i];
}

/**
 * Gives the bytes of one input sample of a format.
 *
 * \param pcm_format the format, 0 to 3
 * \return 2 for formats 0 and 1, 4 for formats 2 and 3.
 * \sa Zelvor_OutputSampleBytes()
 */
static inline uint32_t Zelvor_InputSampleBytes(uint32_t pcm_format)
{
    return pcm_format <= ZELVOR_PCM_S16_TO_S32 ? 2u : 4u;
}

/**
 * Gives the bytes of one output sample of a format.
 *
 * \param pcm_format the format, 0 to 3
 * \return 2 for format 0, 4 for formats 1 to 3.
 * \sa Zelvor_InputSampleBytes()
 */
static inline uint32_t Zelvor_OutputSampleBytes(uint32_t pcm_format)
{
    return pcm_format == ZELVOR_PCM_S16 ? 2u : 4u;
}

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* RODUVIVIR32_INSTANCE_H */
