/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/*
 * roduvivir32 — bit-exact fixed-point sample-rate conversion for PCM audio.
 *
 * Plain C interface (C99), usable from C and C++.
 *
 * Memory: the library never allocates, starts no threads, performs no I/O and
 * keeps no mutable global state. Every instance lives in one working buffer
 * that the caller owns: ask Zelvor_GetBufferSize for its size, hand a buffer of
 * at least that size (aligned for a pointer) to Zelvor_Open, and free it when
 * done. There is no close call. The buffer holds, in order:
 *   1. the Zelvor_Instance record (the handle is the buffer's address);
 *   2. the history: 1026 frames of input samples (16-bit for pcm_format 0,
 *      full-scale 32-bit otherwise), stereo only when input and output are both
 *      stereo;
 *   3. the arbitrary-ratio path's derived coefficient table (8706 int16_t),
 *      starting right after history frame 1023.
 * The prototype tables and AdjustGain are read-only and shared by all
 * instances. Distinct instances may run on distinct threads; one instance must
 * never be used by two threads at once.
 *
 * Latency: after Zelvor_Open and after every Zelvor_Reset the output starts with
 * hist_need zero frames (18 for table-served upsampling, 37 for other
 * upsampling pairs, 1 for equal rates, more for downsampling), followed by the
 * filter's own delay.
 *
 * Rate limits: Zelvor_Open accepts any two rates at most 50 times apart. Output
 * is produced for every upsampling pair and for downsampling whose filter span
 * fits the 1024-frame history: reduced ratios up to 30:1 on table-served pairs
 * and up to about 14.57:1 on all other pairs (hist_need below 512). Beyond
 * that an instance opens, fills its history and then consumes and produces
 * nothing; every call still returns. Zelvor_SetSamplingRate to a rate within
 * reach resumes it; the zero frames that Open or Reset put in front are
 * silence even where hist_need exceeds the history.
 */
#ifndef RODUVIVIR32_H
#define RODUVIVIR32_H

#include <stdint.h>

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

/* pcm_format codes: input sample / output sample. */
#define ZELVOR_PCM_S16 0u        /* 16-bit / 16-bit */
#define ZELVOR_PCM_S16_TO_S32 1u /* 16-bit / 32-bit */
#define ZELVOR_PCM_S24_IN_32 2u  /* 24-bit value in the low bits of a 32-bit word / 32-bit */
#define ZELVOR_PCM_S32 3u        /* 32-bit / 32-bit */

/* Parameters of one converter. */
typedef struct Zelvor_Param {
    uint32_t in_sampling_rate;  /* Hz */
    uint32_t in_channel;        /* 1 or 2 (multichannel wrapper: 1 to 8) */
    uint32_t out_sampling_rate; /* Hz */
    uint32_t out_channel;       /* 1 or 2 (multichannel wrapper: only tested for 0) */
    uint32_t pcm_format;        /* 0 to 3, see ZELVOR_PCM_* */
} Zelvor_Param;

/* The instance record at the start of the working buffer. Fixed-point
 * formats: ratios and frac_pos are unsigned Q25 (2^25 is one input frame),
 * gains Q14 (16384 is unity). */
typedef struct Zelvor_Instance {
    uint32_t in_rate;           /* input rate now being converted, Hz */
    uint32_t out_rate;          /* output rate, Hz, fixed */
    uint32_t in_channels;       /* 1 or 2 */
    uint32_t out_channels;      /* 1 or 2 */
    uint32_t pcm_format;        /* 0 to 3 */
    void *history;              /* start of the history area */
    uint32_t hist_fill;         /* frames held in the history */
    uint32_t hist_base;         /* frame at which the next kernel call starts */
    uint32_t hist_need;         /* look-behind and look-ahead of the path, frames */
    int32_t gain;               /* kernel output gain, Q14 */
    const int16_t *coef;        /* coefficients of the current path */
    uint32_t phase_count;       /* table path: phases per input frame; arbitrary path: cut-off scale, Q15 */
    uint32_t tap_count;         /* table path: taps per side */
    int32_t phase_step;         /* table path: phase change per output (<= 0); arbitrary path: Q15 step */
    uint32_t int_step;          /* table path: whole frames advanced per output */
    int32_t phase;              /* table path: current phase */
    void *work;                 /* anchor of the arbitrary path's derived table */
    uint32_t arb_active;        /* 1 on the arbitrary-ratio path */
    const int16_t *coef_delta;  /* arbitrary path: neighbour differences of coef */
    uint32_t cur_ratio;         /* ratio in use, Q25 */
    uint32_t frac_pos;          /* fractional read position, Q25 */
    uint32_t target_ratio;      /* where a glide ends, Q25 */
    int32_t ratio_step;         /* change of cur_ratio per output frame in a glide */
    uint32_t gliding;           /* 1 while a glide runs */
    uint32_t same_rate;         /* 1 when in_rate equals out_rate */
    uint32_t glide_left;        /* output frames left in the glide */
    uint32_t first_block;       /* 1 until the leading zero frames are written */
} Zelvor_Instance;

/* The multichannel wrapper's record at the start of its working buffer. */
typedef struct Zelvor_MultiInstance {
    uint32_t in_channels;  /* channel count M of the stream, 1 to 8 */
    uint32_t out_channels; /* the same M */
    uint32_t pcm_format;   /* 0 to 3 */
    void *handles[4];      /* handle i serves channels 2i and 2i+1; an odd last channel has its own */
} Zelvor_MultiInstance;

#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(void *) != 8 || sizeof(Zelvor_Instance) <= 136,
               "the instance record must fit its 136-byte allowance");
#elif defined(__cplusplus) && __cplusplus >= 201103L
static_assert(sizeof(void *) != 8 || sizeof(Zelvor_Instance) <= 136,
              "the instance record must fit its 136-byte allowance");
#endif

/* ---- Single instance ---------------------------------------------------- */

/* Writes the working-buffer size for *param (19600 or 21652 bytes for
 * pcm_format 0, 39064 or 43168 otherwise; the larger when in_channel and
 * out_channel are both 2) and the scratch size (always 0). Validates nothing
 * else. Returns 0, or -1 when a pointer is null (nothing written). */
RODUVIVIR32_API int32_t Zelvor_GetBufferSize(uint32_t *buffer_size, uint32_t *scratch_size,
                                             const Zelvor_Param *param);

/* Lays an instance into buffer (at least Zelvor_GetBufferSize bytes, aligned
 * for a pointer) and stores the handle, the buffer's address, in *handle.
 * Refuses with -1, writing nothing, when a pointer is null or misaligned, a
 * channel count is not 1 or 2, pcm_format is above 3, or the rates are more
 * than 50 times apart. Returns 0 on success. */
RODUVIVIR32_API int32_t Zelvor_Open(void **handle, void *buffer, const Zelvor_Param *param);

/* Changes the input rate of a running instance; the conversion ratio glides
 * to the new value over 20 ms of output. The history is kept. Returns 0 (also,
 * changing nothing, when the rate is the current one), -1 for a null handle,
 * -2 (nothing changed) when the rate is more than about 50 times away from the
 * output rate, or is 0 on an instance whose output rate is not (or not 0 on
 * one whose rates are 0). */
RODUVIVIR32_API int32_t Zelvor_SetSamplingRate(void *handle, uint32_t in_rate);

/* Clears the history and position and re-arms the leading zero frames; a glide
 * in progress continues. Returns 0, or -1 for a null handle. */
RODUVIVIR32_API int32_t Zelvor_Reset(void *handle);

/* Converts one block. *in_bytes and *out_bytes hold on entry the input bytes
 * offered and the output room in bytes; both are first rounded down to whole
 * frames. On return *in_bytes holds the input bytes not consumed (a trailing
 * partial frame included) and *out_bytes the output bytes written, never more
 * than the room. Returns the input bytes consumed (whole frames, at most
 * 2^31 - 1 bytes in one call: input beyond that is reported as not consumed,
 * so a successful call never returns a negative number), or -1 for a null
 * pointer (nothing changed). Output samples are rounded half up once and
 * clamped, never wrapped. pcm_format 0 consumes every input frame that fits
 * while output room remains; formats 1 to 3 consume about what the output room
 * needs. scratch is not used and may be null. Samples are in native byte
 * order; in and out may lie at any address (no alignment is required). */
RODUVIVIR32_API int32_t Zelvor_Process(void *handle, void *scratch, const void *in,
                                       uint32_t *in_bytes, void *out, uint32_t *out_bytes);

/* ---- Multichannel wrapper (1 to 8 interleaved channels) ---------------- */

/* Working-buffer size (the record plus one stereo instance per channel pair
 * and a mono instance for an odd last channel) and the scratch size (8208
 * bytes for pcm_format 0, 16416 for 1 to 3). Returns 0, or -1 for a null
 * pointer. */
RODUVIVIR32_API int32_t Zelvor_MultiChannel_GetBufferSize(uint32_t *buffer_size,
                                                          uint32_t *scratch_size,
                                                          const Zelvor_Param *param);

/* Opens the wrapper and its instances in buffer; in_channel is the channel
 * count M (1 to 8) of both sides. Refuses with -1, writing nothing, for M of 0
 * or above 8, out_channel 0, pcm_format above 3, rates more than 50 times
 * apart or a null or misaligned pointer. */
RODUVIVIR32_API int32_t Zelvor_MultiChannel_Open(void **handle, void *buffer,
                                                 const Zelvor_Param *param);

/* Converts one interleaved block through the caller's scratch buffer (of the
 * scratch size). Counts as for Zelvor_Process: a trailing partial input frame
 * is reported as not consumed, and one call consumes at most 2^31 - 1 bytes.
 * Returns the input bytes consumed, or -1 for a
 * null pointer. Every channel comes out exactly as a stereo (pairs) or mono
 * (odd last channel) instance would produce it. */
RODUVIVIR32_API int32_t Zelvor_MultiChannel_Process(void *handle, void *scratch, const void *in,
                                                    uint32_t *in_bytes, void *out,
                                                    uint32_t *out_bytes);

/* Not supported by the wrapper: always -1, nothing changed. */
RODUVIVIR32_API int32_t Zelvor_MultiChannel_Reset(void *handle);
RODUVIVIR32_API int32_t Zelvor_MultiChannel_SetSamplingRate(void *handle, uint32_t in_rate);

/* ---- Tables and rate-pair analysis -------------------------------------- */

/* Halves of one symmetric windowed-sinc prototype (centre last, Q15, peak
 * 32767) at 24, 441 and 1280 phases per prototype sample. */
RODUVIVIR32_API extern const int16_t SRCTable1[433];
RODUVIVIR32_API extern const int16_t SRCTable2[7939];
RODUVIVIR32_API extern const int16_t SRCTable3[23041];
/* Q14 gain that brings a prototype branch sum back to unity: 16008. */
RODUVIVIR32_API extern const int32_t AdjustGain;

/* 1 when a prototype table serves the rate pair (the larger term of the
 * reduced ratio divides 24, 441 or 1280; equal rates always), else 0. */
RODUVIVIR32_API uint32_t CheckTableRelation(uint32_t rate_a, uint32_t rate_b);

/* ---- Path-level functions ------------------------------------------------
 * For callers that drive a path directly. They trust their arguments: the
 * instance must have been opened by Zelvor_Open and the rate pairs must suit
 * the path. Kernels follow one contract: kernel(instance, out, out_frames,
 * frames, in_channels, out_channels) writes at most out_frames frames from
 * history frame hist_base on; *frames holds on entry the window of frames the
 * read position may step over and on return the frames it advanced; the
 * result is the number of frames written. */

RODUVIVIR32_API void ZELVOR32_fastZuvInit(Zelvor_Instance *inst, uint32_t in_rate,
                                          uint32_t out_rate, uint32_t in_channels,
                                          uint32_t out_channels);
RODUVIVIR32_API void ZELVOR32_fastZuvReInit(Zelvor_Instance *inst, uint32_t in_rate,
                                            uint32_t out_rate);
RODUVIVIR32_API void ZELVOR32_fastZuvReset(Zelvor_Instance *inst);

RODUVIVIR32_API void ZELVOR32_arbZuvInit(Zelvor_Instance *inst, uint32_t in_rate,
                                         uint32_t out_rate, uint32_t in_channels,
                                         uint32_t out_channels);
RODUVIVIR32_API void ZELVOR32_arbZuvReInit(Zelvor_Instance *inst, uint32_t in_rate);
RODUVIVIR32_API void ZELVOR32_arbZuvReset(Zelvor_Instance *inst);

/* Block drivers: counts as Zelvor_Process, but they expect whole frames. They
 * return the input bytes consumed. */
RODUVIVIR32_API uint32_t ZELVOR32_fastZuvConvert(Zelvor_Instance *inst, const int16_t *in,
                                                 uint32_t *in_bytes, int16_t *out,
                                                 uint32_t *out_bytes);
RODUVIVIR32_API uint32_t ZELVOR32_fastZuvConvert_32bit(Zelvor_Instance *inst, const void *in,
                                                       uint32_t *in_bytes, int32_t *out,
                                                       uint32_t *out_bytes);

/* Table-path kernels. */
RODUVIVIR32_API uint32_t ZELVOR32_fastZelvor(Zelvor_Instance *inst, int16_t *out,
                                             uint32_t out_frames, uint32_t *frames,
                                             uint32_t in_channels, uint32_t out_channels);
RODUVIVIR32_API uint32_t fastZelvor_32BIT(Zelvor_Instance *inst, int32_t *out,
                                          uint32_t out_frames, uint32_t *frames,
                                          uint32_t in_channels, uint32_t out_channels);

/* Arbitrary-ratio kernels. */
RODUVIVIR32_API uint32_t ZELVOR32_arbZelvor(Zelvor_Instance *inst, int16_t *out,
                                            uint32_t out_frames, uint32_t *frames,
                                            uint32_t in_channels, uint32_t out_channels);
RODUVIVIR32_API uint32_t ZELVOR32_arbZelvor_32bit(Zelvor_Instance *inst, int32_t *out,
                                                  uint32_t out_frames, uint32_t *frames,
                                                  uint32_t in_channels, uint32_t out_channels);

/* Linear-interpolation kernels (equal rates in 16-bit, every glide). */
RODUVIVIR32_API uint32_t interpZelvor(Zelvor_Instance *inst, int16_t *out, uint32_t out_frames,
                                      uint32_t *frames, uint32_t in_channels,
                                      uint32_t out_channels);
RODUVIVIR32_API uint32_t interpZelvor_32bit(Zelvor_Instance *inst, int32_t *out,
                                            uint32_t out_frames, uint32_t *frames,
                                            uint32_t in_channels, uint32_t out_channels);

/* Bypass copy for equal rates in the 32-bit formats. */
RODUVIVIR32_API uint32_t CopyZelvor_32bit(Zelvor_Instance *inst, int32_t *out,
                                          uint32_t out_frames, uint32_t *frames,
                                          uint32_t in_channels, uint32_t out_channels);

/* a + (((b - a) * (frac >> 10)) >> 15) with a 32-bit product that wraps in
 * two's complement; frac is Q25. Exact for 16-bit a and b. */
RODUVIVIR32_API int32_t Interp(int32_t a, int32_t b, uint32_t frac);
/* The same with the difference and product in 64 bits: always between a and
 * b, rounded toward minus infinity. */
RODUVIVIR32_API int32_t Interp32(int32_t a, int32_t b, uint32_t frac);

#ifdef __cplusplus
}
#endif

#endif /* RODUVIVIR32_H */
