/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
#include "period_stream.h"

#include <stdlib.h>
#include <string.h>

#include "roduvivir32_instance.h"

static uint32_t div_ceil(uint64_t a, uint64_t b) { return (uint32_t)((a + b - 1) / b); }

static uint32_t div_near(uint64_t a, uint64_t b) { return (uint32_t)((a + b / 2) / b); }

static Zelvor_Instance *instance(const period_stream *s, uint32_t i)
{
    if (!s->multichannel)
        return (Zelvor_Instance *)s->handle;
    return Zelvor_MultiChannel_Instance((const Zelvor_MultiInstance *)s->handle, i);
}

static uint32_t instance_count(const period_stream *s)
{
    if (!s->multichannel)
        return 1;
    return Zelvor_MultiChannel_InstanceCount((const Zelvor_MultiInstance *)s->handle);
}

/* The input rate the library must be told so that it realises the ratio of
 * the period sizes: every call turns in_period frames into out_period frames,
 * so that ratio, not the nominal one, is what the stream runs at. Equal to
 * the nominal rate when the periods are in the nominal ratio. */
static uint32_t library_in_rate(uint32_t rate_in, uint32_t rate_out, uint32_t in_period,
                                uint32_t out_period)
{
    if (in_period == 0 || out_period == 0 ||
        (uint64_t)in_period * rate_out == (uint64_t)out_period * rate_in)
        return rate_in;
    return div_near((uint64_t)rate_out * in_period, out_period);
}

static int open_library(period_stream *s, uint32_t in_rate)
{
    Zelvor_Param p = s->param;
    p.in_sampling_rate = in_rate;
    int32_t rc = s->multichannel ? Zelvor_MultiChannel_Open(&s->handle, s->buffer, &p)
                                 : Zelvor_Open(&s->handle, s->buffer, &p);
    if (rc != 0)
        return -1;
    s->param = p;
    return 0;
}

static int set_input_rate(period_stream *s, uint32_t in_rate)
{
    /* The wrapper has no rate change of its own; its instances all run the
     * same pair and change together, so they stay in step. */
    for (uint32_t i = 0; i < instance_count(s); ++i)
        if (Zelvor_SetSamplingRate(instance(s, i), in_rate) != 0)
            return -1;
    s->param.in_sampling_rate = in_rate;
    return 0;
}

static void refill_carry(period_stream *s)
{
    memset(s->carry, 0, (size_t)s->prefill * s->lib_frame_bytes);
    s->carry_fill = s->prefill;
    s->fed = 0;
}

/* Sizes the carry from the path's history need N and the period ratio
 * r = out_period / in_period. The library writes N zero frames once more
 * than N input frames are staged and then r frames per input frame beyond
 * the first N, so after m input frames it lags the period grid by at most
 * about N r frames (at m = N) and settles N (1 - r) frames ahead of a
 * prefilled carry's start. */
static void size_carry(period_stream *s)
{
    uint32_t n = period_stream_history_need(s);
    uint32_t ratio_up = div_ceil(s->out_period, s->in_period);
    uint32_t lag = div_ceil((uint64_t)n * s->out_period, s->in_period);
    s->prefill = lag + ratio_up + 2;
    s->target = (int32_t)s->prefill + (int32_t)n -
                (int32_t)div_near((uint64_t)n * s->out_period, s->in_period);
    s->band = 24 + 2 * (int32_t)ratio_up;
    s->carry_capacity = s->prefill + n + 2 * (uint32_t)s->band + 2 * (s->out_period + ratio_up + 2) + 64;
    s->settle = 2 * n + 2 * s->in_period;
    /* The wrapper gives each channel pair at most 1024 frames of output room
     * per pass, and the 16-bit driver counts what it stages as consumed, so a
     * larger piece of input would leave frames in the history that only the
     * next period's input could push out. Pieces whose output fits one pass
     * keep every period's input converted within the period. */
    s->feed_chunk = UINT32_MAX;
    if (s->multichannel) {
        uint32_t fits = (uint32_t)(((uint64_t)(1024 - 2 * ratio_up - 8) * s->in_period) / s->out_period);
        s->feed_chunk = fits < 1 ? 1 : fits > 1024 ? 1024 : fits;
    }
    /* A step that moves the arbitrary path's Q15 input step by at least three
     * units and outweighs the integer rounding of the rate itself. */
    s->trim_step = (int32_t)(1 + 3 * s->param.out_sampling_rate / 32768 + s->base_in_rate / 16384);
}

int period_stream_open(period_stream *s, uint32_t rate_in, uint32_t rate_out, uint32_t channels,
                       uint32_t pcm_format, uint32_t narrow_output, uint32_t in_period,
                       uint32_t out_period, const char **why)
{
    memset(s, 0, sizeof *s);
    if (channels < 1 || channels > 8) {
        *why = "1 to 8 channels are served";
        return -1;
    }
    if (pcm_format > ZELVOR_PCM_S32 || (narrow_output && pcm_format < ZELVOR_PCM_S24_IN_32)) {
        *why = "unsupported sample format pair";
        return -1;
    }
    if (in_period == 0 || out_period == 0) {
        *why = "zero period size";
        return -1;
    }
    s->rate_in = rate_in;
    s->in_period = in_period;
    s->out_period = out_period;
    s->channels = channels;
    s->multichannel = channels > 2;
    s->narrow_output = narrow_output;
    s->base_in_rate = library_in_rate(rate_in, rate_out, in_period, out_period);
    s->param = (Zelvor_Param){s->base_in_rate, channels, rate_out, channels, pcm_format};

    uint32_t in_sample = Zelvor_InputSampleBytes(pcm_format);
    uint32_t lib_sample = Zelvor_OutputSampleBytes(pcm_format);
    s->in_frame_bytes = in_sample * channels;
    s->lib_frame_bytes = lib_sample * channels;
    s->out_frame_bytes = (narrow_output ? 2 : lib_sample) * channels;

    uint32_t size = 0, scratch = 0;
    if (s->multichannel)
        Zelvor_MultiChannel_GetBufferSize(&size, &scratch, &s->param);
    else
        Zelvor_GetBufferSize(&size, &scratch, &s->param);
    s->buffer = malloc(size);
    s->scratch = scratch ? malloc(scratch) : NULL;
    if (!s->buffer || (scratch && !s->scratch)) {
        *why = "out of memory";
        period_stream_close(s);
        return -1;
    }
    if (open_library(s, s->base_in_rate) != 0) {
        *why = "rates more than 50 times apart";
        period_stream_close(s);
        return -1;
    }
    if (!Zelvor_InstanceCanProduce(instance(s, 0))) {
        *why = "downsampling ratio beyond the converter's reach (its filter does not fit the history)";
        period_stream_close(s);
        return -1;
    }
    size_carry(s);
    s->carry = malloc((size_t)s->carry_capacity * s->lib_frame_bytes);
    if (!s->carry) {
        *why = "out of memory";
        period_stream_close(s);
        return -1;
    }
    refill_carry(s);
    return 0;
}

void period_stream_close(period_stream *s)
{
    free(s->carry);
    free(s->scratch);
    free(s->buffer);
    s->carry = NULL;
    s->scratch = NULL;
    s->buffer = NULL;
    s->handle = NULL;
}

void period_stream_reset(period_stream *s)
{
    if (!s->handle)
        return;
    /* Zelvor_Reset keeps the input rate, so a trimmed stream and the wrapper
     * (which has no reset) are opened afresh in their buffer instead. */
    if (s->trim != 0 || s->multichannel)
        open_library(s, s->base_in_rate);
    else
        Zelvor_Reset(s->handle);
    s->trim = 0;
    refill_carry(s);
}

int period_stream_retune(period_stream *s, uint32_t in_period, uint32_t out_period)
{
    if (!s->handle || in_period == 0 || out_period == 0)
        return -1;
    uint32_t base = library_in_rate(s->rate_in, s->param.out_sampling_rate, in_period, out_period);
    if (base != s->base_in_rate) {
        uint32_t old = s->param.in_sampling_rate;
        if (set_input_rate(s, base + (uint32_t)s->trim) != 0)
            return -1;
        if (!Zelvor_InstanceCanProduce(instance(s, 0))) {
            set_input_rate(s, old);
            return -1;
        }
        s->base_in_rate = base;
    }
    s->in_period = in_period;
    s->out_period = out_period;
    return 0;
}

/* Keeps the carry near its steady level: a trim starts when the level leaves
 * the band and ends when the level has crossed back over the target, so the
 * rate changes stay rare. */
static void regulate(period_stream *s)
{
    int32_t error = (int32_t)s->carry_fill - s->target;
    int32_t want = s->trim;
    if (s->trim == 0) {
        if (error > s->band)
            want = s->trim_step; /* too much output: tell the library the input is faster */
        else if (error < -s->band)
            want = -s->trim_step;
    } else if ((s->trim > 0 && error <= 0) || (s->trim < 0 && error >= 0)) {
        want = 0;
    }
    if (want != s->trim && set_input_rate(s, s->base_in_rate + (uint32_t)want) == 0) {
        s->trim = want;
        ++s->trims;
    }
}

static void emit(const period_stream *s, void *dst, uint32_t frames)
{
    if (!s->narrow_output) {
        memcpy(dst, s->carry, (size_t)frames * s->lib_frame_bytes);
        return;
    }
    const int32_t *from = (const int32_t *)(const void *)s->carry;
    int16_t *to = dst;
    for (uint32_t i = 0; i < frames * s->channels; ++i) {
        int64_t v = ((int64_t)from[i] + 0x8000) >> 16;
        to[i] = (int16_t)(v > INT16_MAX ? INT16_MAX : v);
    }
}

void period_stream_convert(period_stream *s, void *dst, uint32_t dst_frames, const void *src,
                           uint32_t src_frames)
{
    const unsigned char *in = src;
    uint32_t left = src_frames * s->in_frame_bytes;
    while (left > 0) {
        uint32_t room = (s->carry_capacity - s->carry_fill) * s->lib_frame_bytes;
        if (room == 0)
            break;
        uint64_t piece = (uint64_t)s->feed_chunk * s->in_frame_bytes;
        uint32_t in_bytes = left < piece ? left : (uint32_t)piece, out_bytes = room;
        unsigned char *out = s->carry + (size_t)s->carry_fill * s->lib_frame_bytes;
        int32_t used = s->multichannel
                           ? Zelvor_MultiChannel_Process(s->handle, s->scratch, in, &in_bytes, out, &out_bytes)
                           : Zelvor_Process(s->handle, NULL, in, &in_bytes, out, &out_bytes);
        if (used < 0)
            break;
        s->carry_fill += out_bytes / s->lib_frame_bytes;
        in += used;
        left -= (uint32_t)used;
        if (used == 0 && out_bytes == 0)
            break;
    }
    uint32_t lost = left / s->in_frame_bytes;
    s->dropped += lost;
    uint32_t taken = src_frames - lost;
    s->fed = s->fed > UINT32_MAX - taken ? UINT32_MAX : s->fed + taken;

    uint32_t n = s->carry_fill < dst_frames ? s->carry_fill : dst_frames;
    emit(s, dst, n);
    if (n < dst_frames) {
        memset((unsigned char *)dst + (size_t)n * s->out_frame_bytes, 0,
               (size_t)(dst_frames - n) * s->out_frame_bytes);
        s->shortfall += dst_frames - n;
    }
    s->carry_fill -= n;
    memmove(s->carry, s->carry + (size_t)n * s->lib_frame_bytes, (size_t)s->carry_fill * s->lib_frame_bytes);
    if (s->fed >= s->settle)
        regulate(s);
}

uint32_t period_stream_history_need(const period_stream *s)
{
    return instance(s, 0)->hist_need;
}

const char *period_stream_path(const period_stream *s)
{
    const Zelvor_Instance *inst = instance(s, 0);
    if (Zelvor_InstanceGliding(inst))
        return "gliding";
    switch (Zelvor_InstancePath(inst)) {
    case ZELVOR_PATH_TABLE: return "table";
    case ZELVOR_PATH_ARBITRARY: return "arbitrary-ratio";
    default: return "equal-rate";
    }
}

uint32_t period_stream_output_frames(const period_stream *s, uint64_t in_frames)
{
    return div_near(in_frames * s->out_period, s->in_period);
}

uint32_t period_stream_input_frames(const period_stream *s, uint64_t out_frames)
{
    return div_near(out_frames * s->in_period, s->out_period);
}
