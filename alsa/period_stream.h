/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/*
 * A converter stream that turns exactly src_frames input frames into exactly
 * dst_frames output frames per call, as alsa-lib's rate PCM asks of a rate
 * converter, on top of the library's block calls (which consume and produce
 * what the history allows).
 *
 * The output passes through a carry: a FIFO of library output frames that
 * starts with `prefill` zero frames. Every call feeds all its input to the
 * library, appends what comes out to the carry and hands on exactly
 * dst_frames from its front. The prefill covers the largest lag of the
 * library's output behind the period grid, so no period runs short and no
 * frame is lost or repeated; it is the latency this layer adds.
 *
 * Where the library's long-run ratio differs slightly from the ratio of the
 * period sizes (the arbitrary-ratio path steps in Q15, and period sizes are
 * integers), the carry would creep; a trim nudges the library's input rate
 * by a few hertz, with its glide, while the carry is outside a band around
 * its steady level, and back once it has returned.
 *
 * Everything is allocated by period_stream_open; period_stream_convert
 * allocates nothing.
 */
#ifndef RODUVIVIR32_ALSA_PERIOD_STREAM_H
#define RODUVIVIR32_ALSA_PERIOD_STREAM_H

#include <stdint.h>

#include "roduvivir32.h"

typedef struct period_stream {
    Zelvor_Param param;       /* as the library instances were opened */
    uint32_t rate_in;         /* the stream's input rate, Hz */
    uint32_t base_in_rate;    /* input rate given to the library before trimming */
    uint32_t in_period;       /* frames per call, input side */
    uint32_t out_period;      /* frames per call, output side */
    uint32_t channels;
    uint32_t multichannel;    /* 1: through the Zelvor_MultiChannel_* wrapper */
    uint32_t narrow_output;   /* 1: 32-bit library output rounded to 16-bit */
    uint32_t in_frame_bytes;
    uint32_t lib_frame_bytes; /* one frame of library output */
    uint32_t out_frame_bytes; /* one frame handed on */
    void *buffer;             /* library working buffer */
    void *scratch;            /* multichannel scratch buffer */
    void *handle;
    unsigned char *carry;
    uint32_t carry_capacity;  /* frames */
    uint32_t carry_fill;      /* frames */
    uint32_t prefill;         /* zero frames the carry starts with */
    int32_t target;           /* steady carry level after a call, frames */
    int32_t band;             /* allowed distance from target before trimming */
    int32_t trim_step;        /* Hz */
    int32_t trim;             /* Hz now added to base_in_rate */
    uint32_t feed_chunk;      /* most input frames per library call */
    uint32_t settle;          /* input frames to feed before the trim may act */
    uint32_t fed;             /* input frames fed since open or reset, saturating */
    uint64_t shortfall;       /* output frames that had to be zero-filled */
    uint64_t dropped;         /* input frames the carry had no room for */
    uint32_t trims;           /* rate changes made by the trim */
} period_stream;

/* Opens the library for rate_in -> rate_out with `channels` interleaved
 * channels (1 to 8) and pcm_format 0 to 3, for calls of in_period input and
 * out_period output frames. narrow_output rounds 32-bit library output to
 * 16-bit samples. Returns 0, or -1 with *why set to a reason. */
int period_stream_open(period_stream *s, uint32_t rate_in, uint32_t rate_out,
                       uint32_t channels, uint32_t pcm_format, uint32_t narrow_output,
                       uint32_t in_period, uint32_t out_period, const char **why);

void period_stream_close(period_stream *s);

/* Starts the stream afresh: library history cleared, carry back to its
 * prefill, trim removed. */
void period_stream_reset(period_stream *s);

/* New period sizes for a running stream (the ratio the library should
 * realise follows them); the library glides to the new input rate. Returns 0
 * or -1 when the new ratio cannot be served (nothing changed). */
int period_stream_retune(period_stream *s, uint32_t in_period, uint32_t out_period);

/* Converts src_frames interleaved input frames into exactly dst_frames
 * interleaved output frames. */
void period_stream_convert(period_stream *s, void *dst, uint32_t dst_frames, const void *src,
                           uint32_t src_frames);

/* hist_need of the library instance now serving channel 0. */
uint32_t period_stream_history_need(const period_stream *s);

/* "table", "arbitrary-ratio", "equal-rate" or "gliding". */
const char *period_stream_path(const period_stream *s);

/* Frame counts on one side that match `frames` on the other, by the period
 * ratio, rounded to nearest. */
uint32_t period_stream_output_frames(const period_stream *s, uint64_t in_frames);
uint32_t period_stream_input_frames(const period_stream *s, uint64_t out_frames);

#endif
