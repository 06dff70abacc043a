/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/**
 * \file roduvivir32.h
 * \brief bit-exact fixed-point sample-rate conversion for PCM audio
 *
 * Plain C interface (C99), usable from C and C++. Link with
 * `-lroduvivir32` (`pkg-config --cflags --libs roduvivir32`, or the CMake
 * target `roduvivir32::roduvivir32`).
 *
 * ### Calling order
 * Zelvor_GetBufferSize() gives the size of the working buffer for a
 * Zelvor_Param; the caller provides a buffer of at least that size;
 * Zelvor_Open() lays an instance into it and returns its handle; then any
 * sequence of Zelvor_Process(), Zelvor_SetSamplingRate() and Zelvor_Reset()
 * follows on the handle. The Zelvor_MultiChannel_GetBufferSize(),
 * Zelvor_MultiChannel_Open() and Zelvor_MultiChannel_Process() calls do the
 * same for 1 to 8 interleaved channels.
 *
 * ### Memory and ownership
 * The library never allocates, starts no threads, performs no I/O and keeps
 * no mutable global state. The caller owns every buffer: the working buffer,
 * the multichannel wrapper's scratch buffer and the input and output blocks.
 * The library keeps no pointer to a block after a call returns; it keeps the
 * working buffer's address in the handle, so the working buffer must stay in
 * place while the instance is used. There is no close call: the instance
 * ends when the caller frees or reuses its working buffer, and Zelvor_Open()
 * on the same buffer starts a new one at any time. The working buffer must be
 * aligned for a pointer (as malloc() returns it); input and output blocks may
 * lie at any byte address.
 *
 * The working buffer of one instance holds, in order:
 * 1. the Zelvor_Instance record (the handle is the buffer's address, which
 *    is the record's);
 * 2. the history: 1026 frames of input samples (16-bit for
 *    #ZELVOR_PCM_S16, full-scale 32-bit otherwise), stereo only when input
 *    and output are both stereo;
 * 3. the arbitrary-ratio path's derived coefficient table (8706 int16_t
 *    entries), starting right after history frame 1023.
 *
 * The prototype tables (#SRCTable1, #SRCTable2, #SRCTable3) and #AdjustGain
 * are read-only and shared by all instances.
 *
 * ### Units
 * Rates are in Hz. Byte counts (`in_bytes`, `out_bytes`, buffer and scratch
 * sizes) are in bytes; frame counts (history, latency, kernel arguments) are
 * in frames. A frame is one sample per channel, interleaved, first channel
 * first; samples are in the machine's native byte order. Bytes per sample,
 * input / output: 2 / 2 for #ZELVOR_PCM_S16, 2 / 4 for
 * #ZELVOR_PCM_S16_TO_S32, 4 / 4 for #ZELVOR_PCM_S24_IN_32 and
 * #ZELVOR_PCM_S32. 32-bit output samples are full scale: 16-bit input is
 * scaled by 2^16, 24-bit input by 2^8.
 *
 * ### Threads
 * Every call is synchronous on the caller's thread and takes no lock. Distinct
 * instances may run on distinct threads at the same time. One instance (or
 * multichannel wrapper, or scratch buffer) must never be used by two threads
 * at once; calls on it from different threads must be ordered by the caller.
 * No call blocks, allocates or makes a system call, so every call may be made
 * from a real-time audio thread.
 *
 * ### Results and errors
 * Entry points return a signed 32-bit status:
 * - 0: success;
 * - -1: a null pointer, a misaligned working buffer, parameters out of range
 *   (channel counts, a format above 3, rates more than 50 times apart), or an
 *   operation the multichannel wrapper does not support; nothing was changed
 *   and nothing written;
 * - -2: Zelvor_SetSamplingRate() only: the new input rate is out of range;
 *   nothing was changed.
 *
 * Zelvor_Process() and Zelvor_MultiChannel_Process() return the number of
 * input bytes consumed (0 or more) instead, or -1. Path-level functions report
 * nothing.
 *
 * ### Latency
 * After Zelvor_Open() and after every Zelvor_Reset() the output starts with
 * Zelvor_Instance::hist_need zero frames (1 for equal rates, 18 for
 * table-served upsampling, 37 for other upsampling pairs, more for
 * downsampling), followed by the filter's own delay. Offer at least that
 * many frames of output room on the first call; with less, only the zero
 * frames that fit are written. Zelvor_InstanceLatency() in
 * roduvivir32_instance.h gives the whole latency in frames.
 *
 * ### Rate limits
 * Zelvor_Open() accepts any two rates at most 50 times apart. Output is
 * produced for every upsampling pair and for downsampling whose filter span
 * fits the 1024-frame history: reduced ratios up to 30:1 on table-served pairs
 * and up to about 14.57:1 on all other pairs (Zelvor_Instance::hist_need
 * below 512). Beyond that an instance opens, fills its history and then
 * consumes and produces nothing; every call still returns.
 * Zelvor_SetSamplingRate() to a rate within reach resumes it; the zero frames
 * that Open or Reset put in front are silence even where hist_need exceeds the
 * history.
 */
#ifndef RODUVIVIR32_H
#define RODUVIVIR32_H

#include <stdint.h>

/**
 * \def RODUVIVIR32_API
 * Marks the functions and tables that the shared library exports (default
 * visibility with GCC and Clang, `dllexport` while building on Windows).
 */
#if defined(_WIN32)
#  if defined(RODUVIVIR32_BUILDING)
#    define RODUVIVIR32_API __declspec(dllexport)
#  else
#    define RODUVIVIR32_API
#  endif
#elif defined(__GNUC__) || defined(__clang__)
#  define RODUVIVIR32_API __attribute__((visibility("default")))
#else
#  define RODUVIVIR32_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** \name Sample formats
 * Values of Zelvor_Param::pcm_format: the input sample and the output sample.
 * @{ */
/** Signed 16-bit input, signed 16-bit output (2 / 2 bytes per sample). */
#define ZELVOR_PCM_S16 0u
/** Signed 16-bit input, full-scale signed 32-bit output (2 / 4 bytes). */
#define ZELVOR_PCM_S16_TO_S32 1u
/** A signed 24-bit value in the low 24 bits of a 32-bit word (sign-extended
 * into the top byte) in, full-scale signed 32-bit out (4 / 4 bytes). */
#define ZELVOR_PCM_S24_IN_32 2u
/** Signed 32-bit input, signed 32-bit output (4 / 4 bytes). */
#define ZELVOR_PCM_S32 3u
/** @} */

/** \name Records
 * @{ */

/**
 * Parameters of one converter, read by Zelvor_GetBufferSize(),
 * Zelvor_Open() and the multichannel wrapper; the library keeps no pointer to
 * it.
 */
typedef struct Zelvor_Param {
    uint32_t in_sampling_rate;  /**< Input rate, Hz. */
    uint32_t in_channel;        /**< Input channels, 1 or 2 (multichannel wrapper: the channel
                                     count of both sides, 1 to 8). */
    uint32_t out_sampling_rate; /**< Output rate, Hz. */
    uint32_t out_channel;       /**< Output channels, 1 or 2 (multichannel wrapper: only tested
                                     for 0). */
    uint32_t pcm_format;        /**< Sample format, 0 to 3: one of the ZELVOR_PCM_ values. */
} Zelvor_Param;

/**
 * The instance record at the start of the working buffer; a handle points at
 * it.
 *
 * The library writes it; callers only read it (roduvivir32_instance.h reads
 * it for them). Fixed-point formats: ratios and frac_pos are unsigned Q25
 * (2^25 is one input frame), gains Q14 (16384 is unity). Counts are in
 * frames.
 */
typedef struct Zelvor_Instance {
    uint32_t in_rate;           /**< Input rate now being converted, Hz. */
    uint32_t out_rate;          /**< Output rate, Hz; fixed for the life of the instance. */
    uint32_t in_channels;       /**< Input channels, 1 or 2. */
    uint32_t out_channels;      /**< Output channels, 1 or 2. */
    uint32_t pcm_format;        /**< Sample format, 0 to 3. */
    void *history;              /**< Start of the history area, inside the working buffer. */
    uint32_t hist_fill;         /**< Frames held in the history. */
    uint32_t hist_base;         /**< History frame at which the next kernel call starts. */
    uint32_t hist_need;         /**< Look-behind and look-ahead of the current path, frames; also
                                     the zero frames that lead the output after Open or Reset. */
    int32_t gain;               /**< Output gain of the filter kernels, Q14; 0 for equal rates. */
    const int16_t *coef;        /**< Coefficients of the current path; null for equal rates. */
    uint32_t phase_count;       /**< Table path: phases per input frame; arbitrary path: cut-off
                                     scale, Q15. */
    uint32_t tap_count;         /**< Table path: taps per side. */
    int32_t phase_step;         /**< Table path: phase change per output frame (0 or less);
                                     arbitrary path: input step per output frame, Q15. */
    uint32_t int_step;          /**< Table path: whole input frames advanced per output frame. */
    int32_t phase;              /**< Table path: current phase. */
    void *work;                 /**< Anchor of the arbitrary path's derived table. */
    uint32_t arb_active;        /**< 1 on the arbitrary-ratio path, 0 on the table path. */
    const int16_t *coef_delta;  /**< Arbitrary path: differences of neighbouring entries of
                                     coef. */
    uint32_t cur_ratio;         /**< Ratio in use, input frames per output frame, Q25. */
    uint32_t frac_pos;          /**< Fractional read position between two history frames, Q25. */
    uint32_t target_ratio;      /**< Ratio at which a glide ends, Q25. */
    int32_t ratio_step;         /**< Change of cur_ratio per output frame during a glide. */
    uint32_t gliding;           /**< 1 while a glide runs. */
    uint32_t same_rate;         /**< 1 when in_rate equals out_rate. */
    uint32_t glide_left;        /**< Output frames left in the glide. */
    uint32_t first_block;       /**< 1 until the leading zero frames are written. */
} Zelvor_Instance;

/**
 * The multichannel wrapper's record at the start of its working buffer; a
 * wrapper handle points at it. The instances follow it in the same buffer.
 */
typedef struct Zelvor_MultiInstance {
    uint32_t in_channels;  /**< Channel count M of the stream, 1 to 8. */
    uint32_t out_channels; /**< The same M. */
    uint32_t pcm_format;   /**< Sample format, 0 to 3. */
    void *handles[4];      /**< Instance handles: handle i serves channels 2i and 2i + 1; an odd
                                last channel has one of its own. */
} Zelvor_MultiInstance;

/** @} */

#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(void *) != 8 || sizeof(Zelvor_Instance) <= 136,
               "the instance record must fit its 136-byte allowance");
#elif defined(__cplusplus) && __cplusplus >= 201103L
static_assert(sizeof(void *) != 8 || sizeof(Zelvor_Instance) <= 136,
              "the instance record must fit its 136-byte allowance");
#endif

/** \name Single instance
 * One converter: mono or stereo in, mono or stereo out.
 * @{ */

/**
 * Gives the working-buffer size for a parameter record.
 *
 * The size depends only on Zelvor_Param::pcm_format and on whether both
 * channel counts are 2: 19600 bytes for #ZELVOR_PCM_S16, 39064 for every
 * other value, or 21652 and 43168 when in_channel and out_channel are both 2.
 * Nothing else is validated; Zelvor_Open() checks the parameters.
 *
 * \param[out] buffer_size  receives the working-buffer size, bytes
 * \param[out] scratch_size receives the scratch size, bytes: always 0, a
 *                          single instance needs no scratch buffer
 * \param[in]  param        the parameters
 * \return 0, or -1 when a pointer is null (nothing written).
 * \sa Zelvor_Open(), Zelvor_MultiChannel_GetBufferSize()
 */
RODUVIVIR32_API int32_t Zelvor_GetBufferSize(uint32_t *buffer_size, uint32_t *scratch_size,
                                             const Zelvor_Param *param);

/**
 * Opens an instance in a working buffer.
 *
 * Lays the Zelvor_Instance record and its history into `buffer`, chooses the
 * path for the rate pair (table, arbitrary-ratio, or equal rates) and stores
 * the handle, which is the buffer's address, in `*handle`. The buffer may be
 * one used before: every field is written afresh. The caller keeps owning the
 * buffer and frees it when done; there is no close call.
 *
 * \param[out] handle receives the handle
 * \param[in,out] buffer the working buffer: at least the size
 *                Zelvor_GetBufferSize() gives for `param`, aligned for a
 *                pointer
 * \param[in]  param  the parameters: in_channel and out_channel 1 or 2,
 *                    pcm_format 0 to 3, rates at most 50 times apart
 * \return 0 on success, or -1, writing nothing (neither the buffer nor
 *         `*handle`), when a pointer is null, the buffer is not aligned for a
 *         pointer, a channel count is not 1 or 2, pcm_format is above 3, or
 *         the rates are more than 50 times apart.
 * \sa Zelvor_GetBufferSize(), Zelvor_Process()
 */
RODUVIVIR32_API int32_t Zelvor_Open(void **handle, void *buffer, const Zelvor_Param *param);

/**
 * Changes the input rate of a running instance.
 *
 * The conversion ratio glides from the ratio in use to the new one over
 * 20 ms of output (Zelvor_Instance::out_rate / 50 frames), while the linear
 * interpolator serves the stream; then the new pair's own filter takes over.
 * The history is kept, so the stream continues without a gap. A change during
 * a glide starts from wherever the glide has brought the ratio. The output
 * rate cannot change.
 *
 * \param handle  the instance
 * \param in_rate the new input rate, Hz
 * \return 0 on success, also (changing nothing) when `in_rate` is the current
 *         input rate; -1 for a null handle; -2, changing nothing, when
 *         `in_rate` / 50 exceeds the output rate, the output rate / 50
 *         exceeds `in_rate` (integer divisions), `in_rate` is 0 and the
 *         output rate is not, or the output rate is 0 and `in_rate` is not.
 * \sa Zelvor_Open(), Zelvor_InstanceGliding()
 */
RODUVIVIR32_API int32_t Zelvor_SetSamplingRate(void *handle, uint32_t in_rate);

/**
 * Starts the stream afresh.
 *
 * Clears the history and the read position and re-arms the leading zero
 * frames, so that the output restarts as after Zelvor_Open(). A glide in
 * progress continues.
 *
 * \param handle the instance
 * \return 0, or -1 for a null handle.
 * \sa Zelvor_Open()
 */
RODUVIVIR32_API int32_t Zelvor_Reset(void *handle);

/**
 * Converts one block.
 *
 * `*in_bytes` and `*out_bytes` hold on entry the input bytes offered and the
 * output room in bytes; both are first rounded down to whole frames. On
 * return `*in_bytes` holds the input bytes not consumed (a trailing partial
 * frame included) and `*out_bytes` the output bytes written, never more than
 * the room. The caller passes the unconsumed input again on the next call.
 * One call consumes at most 2^31 - 1 bytes: input beyond that is reported as
 * not consumed, so a successful call never returns a negative number.
 *
 * #ZELVOR_PCM_S16 consumes every input frame that fits while output room
 * remains; formats 1 to 3 consume about what the output room needs. Consumed
 * frames are kept in the instance's history until the filter has used them.
 * Output samples are rounded half up once and clamped, never wrapped.
 *
 * \param handle the instance
 * \param scratch not used; may be null
 * \param[in] in the input block: interleaved frames of
 *               Zelvor_Instance::in_channels samples in the input format, at
 *               any byte address
 * \param[in,out] in_bytes in: input bytes offered; out: input bytes not
 *               consumed
 * \param[out] out the output block: room for `*out_bytes` bytes, at any byte
 *               address
 * \param[in,out] out_bytes in: output room, bytes; out: output bytes written
 * \return the input bytes consumed (whole frames), or -1 for a null pointer
 *         (nothing changed).
 * \sa Zelvor_Open(), Zelvor_MultiChannel_Process()
 */
RODUVIVIR32_API int32_t Zelvor_Process(void *handle, void *scratch, const void *in,
                                       uint32_t *in_bytes, void *out, uint32_t *out_bytes);

/** @} */

/** \name Multichannel wrapper
 * 1 to 8 interleaved channels, the same count on both sides, through one
 * stereo instance per channel pair and a mono instance for an odd last
 * channel.
 * @{ */

/**
 * Gives the wrapper's working-buffer and scratch sizes.
 *
 * The working buffer holds the Zelvor_MultiInstance record, one stereo
 * instance per channel pair and a mono instance for an odd last channel.
 *
 * \param[out] buffer_size  receives the working-buffer size, bytes
 * \param[out] scratch_size receives the scratch size, bytes: 8208 for
 *                          #ZELVOR_PCM_S16, 16416 for formats 1 to 3, 0 above
 * \param[in]  param        the parameters; in_channel is the channel count
 * \return 0, or -1 when a pointer is null (nothing written).
 * \sa Zelvor_MultiChannel_Open(), Zelvor_GetBufferSize()
 */
RODUVIVIR32_API int32_t Zelvor_MultiChannel_GetBufferSize(uint32_t *buffer_size,
                                                          uint32_t *scratch_size,
                                                          const Zelvor_Param *param);

/**
 * Opens the wrapper and its instances in a working buffer.
 *
 * \param[out] handle receives the wrapper handle, the buffer's address
 * \param[in,out] buffer the working buffer: at least the size
 *                Zelvor_MultiChannel_GetBufferSize() gives, aligned for a
 *                pointer; owned by the caller, who frees it when done
 * \param[in]  param  the parameters: in_channel is the channel count M of
 *                    both sides (1 to 8), out_channel must not be 0,
 *                    pcm_format 0 to 3, rates at most 50 times apart
 * \return 0 on success, or -1, writing nothing, for M of 0 or above 8,
 *         out_channel 0, pcm_format above 3, rates more than 50 times apart,
 *         a null pointer or a buffer not aligned for a pointer.
 * \sa Zelvor_MultiChannel_Process()
 */
RODUVIVIR32_API int32_t Zelvor_MultiChannel_Open(void **handle, void *buffer,
                                                 const Zelvor_Param *param);

/**
 * Converts one interleaved block through the caller's scratch buffer.
 *
 * Counts as for Zelvor_Process(): on entry the input bytes offered and the
 * output room, on return the input bytes not consumed (a trailing partial
 * frame included) and the output bytes written; one call consumes at most
 * 2^31 - 1 bytes. Every channel comes out exactly as a stereo instance
 * (pairs) or a mono instance (an odd last channel) would produce it.
 *
 * \param handle the wrapper
 * \param scratch the scratch buffer, at least the scratch size
 *                Zelvor_MultiChannel_GetBufferSize() gives; its contents
 *                need not survive between calls, but two wrappers running at
 *                the same time need one each
 * \param[in] in the input block: interleaved frames of M samples, at any byte
 *               address
 * \param[in,out] in_bytes in: input bytes offered; out: input bytes not
 *               consumed
 * \param[out] out the output block, at any byte address
 * \param[in,out] out_bytes in: output room, bytes; out: output bytes written
 * \return the input bytes consumed (whole frames), or -1 for a null pointer
 *         (nothing changed).
 * \sa Zelvor_MultiChannel_Open(), Zelvor_Process()
 */
RODUVIVIR32_API int32_t Zelvor_MultiChannel_Process(void *handle, void *scratch, const void *in,
                                                    uint32_t *in_bytes, void *out,
                                                    uint32_t *out_bytes);

/**
 * Not supported by the wrapper: reset by opening it again.
 *
 * \param handle the wrapper (not read)
 * \return -1, always; nothing is changed.
 * \sa Zelvor_MultiChannel_Open(), Zelvor_Reset()
 */
RODUVIVIR32_API int32_t Zelvor_MultiChannel_Reset(void *handle);

/**
 * Not supported by the wrapper.
 *
 * \param handle  the wrapper (not read)
 * \param in_rate the new input rate (not read)
 * \return -1, always; nothing is changed.
 * \sa Zelvor_SetSamplingRate()
 */
RODUVIVIR32_API int32_t Zelvor_MultiChannel_SetSamplingRate(void *handle, uint32_t in_rate);

/** @} */

/** \name Tables and rate-pair analysis
 * @{ */

/** Left half of the symmetric windowed-sinc prototype, centre last, Q15 (peak
 * 32767), sampled at 24 phases per prototype sample. Read-only. */
RODUVIVIR32_API extern const int16_t SRCTable1[433];
/** The same prototype at 441 phases per prototype sample. */
RODUVIVIR32_API extern const int16_t SRCTable2[7939];
/** The same prototype at 1280 phases per prototype sample. */
RODUVIVIR32_API extern const int16_t SRCTable3[23041];
/** Q14 gain that brings a prototype branch sum back to unity: 16008. */
RODUVIVIR32_API extern const int32_t AdjustGain;

/**
 * Tells whether a prototype table serves a rate pair.
 *
 * A table serves the pair when the larger term of the reduced ratio divides
 * 24, 441 or 1280; equal rates always qualify. The order of the rates does not
 * matter.
 *
 * \param rate_a one rate, Hz
 * \param rate_b the other rate, Hz
 * \return 1 when a table serves the pair, else 0.
 */
RODUVIVIR32_API uint32_t CheckTableRelation(uint32_t rate_a, uint32_t rate_b);

/** @} */

/** \name Path-level functions
 * For callers that drive a path directly. They trust their arguments: the
 * instance must have been opened by Zelvor_Open() and the rate pairs must
 * suit the path; they report nothing.
 *
 * Kernels follow one contract: kernel(instance, out, out_frames, frames,
 * in_channels, out_channels) writes at most out_frames frames from history
 * frame hist_base on; `*frames` holds on entry the window of frames the read
 * position may step over and on return the frames it advanced; the result is
 * the number of frames written. The hist_base history frames in front of the
 * window and as many after it must be valid. The channel counts choose the
 * layout: one output channel, a mono history and mono output; mono input to
 * stereo output, a mono history whose every result is written to both output
 * samples; stereo to stereo, a stereo history whose channels are filtered
 * apart. A kernel carries its position in the instance (phase, frac_pos, and
 * the glide fields for the interpolator). The last step of a call may carry
 * the position past the window's end, so the frames advanced may exceed the
 * window: by up to int_step on the table path, by less than one output
 * frame's advance on the arbitrary path and the interpolator.
 * @{ */

/**
 * Sets up the table path: places the history and the work anchor, then runs
 * ZELVOR32_fastZuvReInit() and ZELVOR32_fastZuvReset().
 *
 * \param inst         the instance; its pcm_format is already set
 * \param in_rate      input rate, Hz
 * \param out_rate     output rate, Hz: equal to in_rate or table-served with it
 * \param in_channels  input channels, 1 or 2
 * \param out_channels output channels, 1 or 2
 */
RODUVIVIR32_API void ZELVOR32_fastZuvInit(Zelvor_Instance *inst, uint32_t in_rate,
                                          uint32_t out_rate, uint32_t in_channels,
                                          uint32_t out_channels);
/**
 * Computes the table path's filter fields for a rate pair, leaving the
 * history and the phase alone.
 *
 * Sets arb_active to 0 and computes hist_need, gain, coef, phase_count,
 * tap_count, phase_step and int_step; history, work, phase, hist_fill and
 * hist_base are not touched.
 *
 * \param inst     the instance
 * \param in_rate  input rate, Hz
 * \param out_rate output rate, Hz: equal to in_rate or table-served with it
 */
RODUVIVIR32_API void ZELVOR32_fastZuvReInit(Zelvor_Instance *inst, uint32_t in_rate,
                                            uint32_t out_rate);
/**
 * Clears the history, sets the phase to 0 and hist_base and hist_fill to
 * hist_need (the table path's reset).
 *
 * \param inst the instance
 */
RODUVIVIR32_API void ZELVOR32_fastZuvReset(Zelvor_Instance *inst);

/**
 * Sets up the arbitrary-ratio path: places the history and the work anchor,
 * then runs ZELVOR32_arbZuvReInit() and ZELVOR32_arbZuvReset().
 *
 * \param inst         the instance; its pcm_format and out_rate are already
 *                     set
 * \param in_rate      input rate, Hz
 * \param out_rate     output rate, Hz (not read: the record's out_rate is used)
 * \param in_channels  input channels, 1 or 2
 * \param out_channels output channels, 1 or 2
 */
RODUVIVIR32_API void ZELVOR32_arbZuvInit(Zelvor_Instance *inst, uint32_t in_rate,
                                         uint32_t out_rate, uint32_t in_channels,
                                         uint32_t out_channels);
/**
 * Builds the arbitrary path's derived table in the working buffer and sets
 * its filter fields for a new input rate and the record's out_rate, leaving
 * the history and the read position alone.
 *
 * Sets gain, coef, coef_delta, phase_step, phase_count, hist_need,
 * target_ratio and arb_active (1); history, work, hist_fill, hist_base and
 * frac_pos are not touched.
 *
 * \param inst    the instance
 * \param in_rate input rate, Hz, at most 50 times away from out_rate
 */
RODUVIVIR32_API void ZELVOR32_arbZuvReInit(Zelvor_Instance *inst, uint32_t in_rate);
/**
 * Clears the history, sets frac_pos to 0 and hist_base and hist_fill to
 * hist_need (the arbitrary path's reset).
 *
 * \param inst the instance
 */
RODUVIVIR32_API void ZELVOR32_arbZuvReset(Zelvor_Instance *inst);

/**
 * The 16-bit block driver behind Zelvor_Process() for #ZELVOR_PCM_S16.
 *
 * Counts as for Zelvor_Process(), but both must be whole frames.
 *
 * \param inst the instance
 * \param[in] in input block, 16-bit samples
 * \param[in,out] in_bytes in: input bytes offered; out: not consumed
 * \param[out] out output block, 16-bit samples
 * \param[in,out] out_bytes in: output room, bytes; out: bytes written
 * \return the input bytes consumed.
 */
RODUVIVIR32_API uint32_t ZELVOR32_fastZuvConvert(Zelvor_Instance *inst, const int16_t *in,
                                                 uint32_t *in_bytes, int16_t *out,
                                                 uint32_t *out_bytes);
/**
 * The 32-bit block driver behind Zelvor_Process() for formats 1 to 3.
 *
 * Counts as for Zelvor_Process(), but both must be whole frames.
 *
 * \param inst the instance
 * \param[in] in input block in the instance's input format
 * \param[in,out] in_bytes in: input bytes offered; out: not consumed
 * \param[out] out output block, 32-bit samples
 * \param[in,out] out_bytes in: output room, bytes; out: bytes written
 * \return the input bytes consumed.
 */
RODUVIVIR32_API uint32_t ZELVOR32_fastZuvConvert_32bit(Zelvor_Instance *inst, const void *in,
                                                       uint32_t *in_bytes, int32_t *out,
                                                       uint32_t *out_bytes);

/**
 * Table-path kernel, 16-bit samples.
 *
 * \param inst         the instance
 * \param[out] out     first output frame
 * \param out_frames   the most output frames to write
 * \param[in,out] frames in: the window, frames; out: frames advanced
 * \param in_channels  the instance's input channels
 * \param out_channels the instance's output channels
 * \return the output frames written.
 */
RODUVIVIR32_API uint32_t ZELVOR32_fastZelvor(Zelvor_Instance *inst, int16_t *out,
                                             uint32_t out_frames, uint32_t *frames,
                                             uint32_t in_channels, uint32_t out_channels);
/**
 * Table-path kernel, 32-bit samples.
 *
 * \param inst         the instance
 * \param[out] out     first output frame
 * \param out_frames   the most output frames to write
 * \param[in,out] frames in: the window, frames; out: frames advanced
 * \param in_channels  the instance's input channels
 * \param out_channels the instance's output channels
 * \return the output frames written.
 */
RODUVIVIR32_API uint32_t fastZelvor_32BIT(Zelvor_Instance *inst, int32_t *out,
                                          uint32_t out_frames, uint32_t *frames,
                                          uint32_t in_channels, uint32_t out_channels);

/**
 * Arbitrary-ratio kernel, 16-bit samples.
 *
 * \param inst         the instance
 * \param[out] out     first output frame
 * \param out_frames   the most output frames to write
 * \param[in,out] frames in: the window, frames; out: frames advanced
 * \param in_channels  the instance's input channels
 * \param out_channels the instance's output channels
 * \return the output frames written.
 */
RODUVIVIR32_API uint32_t ZELVOR32_arbZelvor(Zelvor_Instance *inst, int16_t *out,
                                            uint32_t out_frames, uint32_t *frames,
                                            uint32_t in_channels, uint32_t out_channels);
/**
 * Arbitrary-ratio kernel, 32-bit samples.
 *
 * \param inst         the instance
 * \param[out] out     first output frame
 * \param out_frames   the most output frames to write
 * \param[in,out] frames in: the window, frames; out: frames advanced
 * \param in_channels  the instance's input channels
 * \param out_channels the instance's output channels
 * \return the output frames written.
 */
RODUVIVIR32_API uint32_t ZELVOR32_arbZelvor_32bit(Zelvor_Instance *inst, int32_t *out,
                                                  uint32_t out_frames, uint32_t *frames,
                                                  uint32_t in_channels, uint32_t out_channels);

/**
 * Linear-interpolation kernel, 16-bit samples: equal rates and every glide;
 * moves cur_ratio toward target_ratio during a glide.
 *
 * Every sample is what Interp() gives for its two neighbours.
 *
 * \param inst         the instance
 * \param[out] out     first output frame
 * \param out_frames   the most output frames to write
 * \param[in,out] frames in: the window, frames; out: frames advanced
 * \param in_channels  the instance's input channels
 * \param out_channels the instance's output channels
 * \return the output frames written.
 */
RODUVIVIR32_API uint32_t interpZelvor(Zelvor_Instance *inst, int16_t *out, uint32_t out_frames,
                                      uint32_t *frames, uint32_t in_channels,
                                      uint32_t out_channels);
/**
 * Linear-interpolation kernel, 32-bit samples: every glide in formats 1 to 3.
 *
 * Every sample is what Interp32() gives for its two neighbours.
 *
 * \param inst         the instance
 * \param[out] out     first output frame
 * \param out_frames   the most output frames to write
 * \param[in,out] frames in: the window, frames; out: frames advanced
 * \param in_channels  the instance's input channels
 * \param out_channels the instance's output channels
 * \return the output frames written.
 */
RODUVIVIR32_API uint32_t interpZelvor_32bit(Zelvor_Instance *inst, int32_t *out,
                                            uint32_t out_frames, uint32_t *frames,
                                            uint32_t in_channels, uint32_t out_channels);

/**
 * Bypass copy for equal rates in formats 1 to 3; changes no field of the
 * instance.
 *
 * \param inst         the instance
 * \param[out] out     first output frame
 * \param out_frames   the most output frames to write
 * \param[in,out] frames in: the window, frames; out: frames copied
 * \param in_channels  the instance's input channels
 * \param out_channels the instance's output channels
 * \return the output frames written.
 */
RODUVIVIR32_API uint32_t CopyZelvor_32bit(Zelvor_Instance *inst, int32_t *out,
                                          uint32_t out_frames, uint32_t *frames,
                                          uint32_t in_channels, uint32_t out_channels);

/**
 * Interpolates between two 16-bit samples.
 *
 * \param a    the sample at the earlier frame
 * \param b    the sample at the later frame
 * \param frac the position between them, Q25
 * \return a + (((b - a) * (frac >> 10)) >> 15), with a 32-bit product that
 *         wraps in two's complement; exact for 16-bit a and b.
 */
RODUVIVIR32_API int32_t Interp(int32_t a, int32_t b, uint32_t frac);
/**
 * Interpolates between two 32-bit samples.
 *
 * \param a    the sample at the earlier frame
 * \param b    the sample at the later frame
 * \param frac the position between them, Q25
 * \return as Interp() with the difference and the product in 64 bits: always
 *         between a and b, rounded toward minus infinity.
 */
RODUVIVIR32_API int32_t Interp32(int32_t a, int32_t b, uint32_t frac);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* RODUVIVIR32_H */
