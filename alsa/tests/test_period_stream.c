/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/*
 * The period layer without ALSA: for a table of rate pairs, formats, channel
 * counts and odd period sizes, every call hands on exactly its period, the
 * output is the library's own output for the whole input (converted by a
 * separate instance in large blocks) behind the carry's zero frames, a reset
 * starts the same output again, long drifting streams stay within the carry,
 * and no call of period_stream_convert allocates.
 *
 * Linked with --wrap for the allocation functions, which count their calls.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "period_stream.h"

/* main runs a table of short streams through run_case, two long ones through run_drift and the bad
   parameters through run_refusals. run_case feeds a stream period by period, then compares the
   bytes with those reference obtains straight from the library, shifted by the carry's prefill.
   The allocation wrappers add to one shared counter, and its difference across the convert loop
   shows what those calls allocated. A failed CHECK adds to failures and leaves its function, so
   later cases still run and the exit status reports the total outcome. */
static unsigned long allocations;
void *__real_malloc(size_t size);
void *__real_calloc(size_t n, size_t size);
void *__real_realloc(void *p, size_t size);
void *__wrap_malloc(size_t size);
void *__wrap_calloc(size_t n, size_t size);
void *__wrap_realloc(void *p, size_t size);
/* The linker's --wrap option sends malloc references in the linked objects here and resolves
   __real_malloc to the real function, so the wrapper can forward without calling itself. */
void *__wrap_malloc(size_t size)
{
    ++allocations;
    return __real_malloc(size);
}
void *__wrap_calloc(size_t n, size_t size)
{
    ++allocations;
    return __real_calloc(n, size);
}
void *__wrap_realloc(void *p, size_t size)
{
    ++allocations;
    return __real_realloc(p, size);
}

static int failures;
/* Works only in functions returning void, because a failure returns from the caller. The do/while
   wrapper makes it one statement, which the unbraced loop in run_case depends on. */
#define CHECK(cond, ...)                                                                   \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            ++failures;                                                                    \
            printf("FAIL %s:%d: ", __FILE__, __LINE__);                                    \
            printf(__VA_ARGS__);                                                           \
            printf("\n");                                                                  \
            return;                                                                        \
        }                                                                                  \
    } while (0)

/* The table in main fills this by position, so the field order matters. Periods are frames per
   call. */
typedef struct stream_case {
    uint32_t in_rate, out_rate, channels, pcm_format, in_period, out_period;
} stream_case;

/* Relies on the numbering of the formats: those with 16-bit input must not lie above
   ZELVOR_PCM_S16_TO_S32. */
static uint32_t in_sample_bytes(uint32_t fmt) { return fmt <= ZELVOR_PCM_S16_TO_S32 ? 2 : 4; }
static uint32_t out_sample_bytes(uint32_t fmt) { return fmt == ZELVOR_PCM_S16 ? 2 : 4; }

/* Deterministic full-range noise mixed with a tone: every sample differs. */
static void fill_input(unsigned char *buf, uint32_t frames, uint32_t channels, uint32_t fmt)
{
    uint32_t x = 12345;
    for (uint32_t i = 0; i < frames * channels; ++i) {
        /* Unsigned arithmetic wraps modulo 2^32, so each run yields the same sequence. */
        x = x * 1103515245u + 12345u;
        /* x >> 8 lies in 0..16777215, so v lies in -8388608..8388607. The scalings below bring
           each layout to half of its full scale, for example 16-bit samples to -16384..16383. */
        int32_t v = (int32_t)(x >> 8) - (1 << 23); /* 24-bit range */
        if (in_sample_bytes(fmt) == 2)
            ((int16_t *)(void *)buf)[i] = (int16_t)(v >> 9);
        else if (fmt == ZELVOR_PCM_S24_IN_32)
            ((int32_t *)(void *)buf)[i] = v / 2;
        else
            ((int32_t *)(void *)buf)[i] = v * 128;
    }
}

/* The library's own output for the whole input, in blocks of 4096 frames and
 * silence after it to flush the history. */
static uint32_t reference(const stream_case *c, const unsigned char *in, uint32_t frames,
                          unsigned char *out, uint32_t out_capacity)
{
    Zelvor_Param p = {c->in_rate, c->channels, c->out_rate, c->channels, c->pcm_format};
    uint32_t size, scratch_size;
    int multi = c->channels > 2;
    if (multi)
        Zelvor_MultiChannel_GetBufferSize(&size, &scratch_size, &p);
    else
        Zelvor_GetBufferSize(&size, &scratch_size, &p);
    /* The extra 8 bytes keep the scratch request above zero even when the library reports a size
       of zero. */
    void *buffer = malloc(size), *scratch = malloc(scratch_size + 8), *handle;
    if (multi)
        Zelvor_MultiChannel_Open(&handle, buffer, &p);
    else
        Zelvor_Open(&handle, buffer, &p);
    uint32_t ifb = in_sample_bytes(c->pcm_format) * c->channels;
    uint32_t ofb = out_sample_bytes(c->pcm_format) * c->channels;
    /* The 8192 added frames are two more blocks; calloc leaves them zero, which makes them the
       silence. */
    uint32_t total = frames + 8192;
    unsigned char *padded = calloc(total, ifb);
    memcpy(padded, in, (size_t)frames * ifb);
    uint32_t pos = 0, written = 0;
    while (pos < total && written < out_capacity) {
        uint32_t n = total - pos < 4096 ? total - pos : 4096;
        /* out_bytes goes in as the room left and comes back as the bytes written, so it is set
           anew for every call. */
        uint32_t in_bytes = n * ifb, out_bytes = (out_capacity - written) * ofb;
        int32_t used = multi ? Zelvor_MultiChannel_Process(handle, scratch, padded + (size_t)pos * ifb,
                                                           &in_bytes, out + (size_t)written * ofb, &out_bytes)
                             : Zelvor_Process(handle, NULL, padded + (size_t)pos * ifb, &in_bytes,
                                              out + (size_t)written * ofb, &out_bytes);
        /* Besides errors this stops on a call that consumed nothing, which would otherwise repeat
           forever. */
        if (used <= 0)
            break;
        /* The library may take less than the block offered; the rest is offered again on the next
           turn. */
        pos += (uint32_t)used / ifb;
        written += out_bytes / ofb;
    }
    free(padded);
    free(scratch);
    free(buffer);
    return written;
}

static void run_case(const stream_case *c)
{
    period_stream s;
    const char *why = "";
    /* With narrow_output 0 the carry is copied out unchanged, which is what allows a byte
       comparison with the library's output. */
    int rc = period_stream_open(&s, c->in_rate, c->out_rate, c->channels, c->pcm_format, 0,
                                c->in_period, c->out_period, &why);
    CHECK(rc == 0, "%u -> %u: open failed: %s", c->in_rate, c->out_rate, why);
    uint32_t ifb = s.in_frame_bytes, ofb = s.out_frame_bytes;
    /* Gives at least 200000 input frames whatever the period: 1470 gives 136 + 3 = 139 calls, or
       204330 frames. */
    uint32_t periods = 200000 / c->in_period + 3;
    uint32_t in_frames = periods * c->in_period, out_frames = periods * c->out_period;
    unsigned char *in = malloc((size_t)in_frames * ifb);
    unsigned char *out = malloc((size_t)out_frames * ofb);
    unsigned char *again = malloc((size_t)c->out_period * 8 * ofb);
    unsigned char *ref = malloc(((size_t)out_frames + 20000) * ofb);
    fill_input(in, in_frames, c->channels, c->pcm_format);
    /* This is the rate derived from the periods, read before a trim can alter it. For 1001 -> 1089
       at 48000 Hz out it is 48000 * 1001 / 1089, rounded to 44121 instead of 44100. */
    uint32_t lib_in = s.param.in_sampling_rate;

    /* Taken after the test's own buffers exist, so the difference covers the convert calls alone. */
    unsigned long before = allocations;
    for (uint32_t i = 0; i < periods; ++i)
        period_stream_convert(&s, out + (size_t)i * c->out_period * ofb, c->out_period,
                              in + (size_t)i * c->in_period * ifb, c->in_period);
    unsigned long during = allocations - before;
    /* Copied before the reset, which does not clear these counters; the repeated periods could add
       to them. */
    uint32_t trims = s.trims;
    uint64_t shortfall = s.shortfall, dropped = s.dropped;
    /* After a reset the stream starts exactly as it did. */
    period_stream_reset(&s);
    for (uint32_t i = 0; i < 8; ++i)
        period_stream_convert(&s, again + (size_t)i * c->out_period * ofb, c->out_period,
                              in + (size_t)i * c->in_period * ifb, c->in_period);
    uint32_t prefill = s.prefill;
    /* The stream is closed before the checks because a failing CHECK returns at once. */
    period_stream_close(&s);

    CHECK(during == 0, "%u -> %u: convert allocated %lu times", c->in_rate, c->out_rate, during);
    CHECK(shortfall == 0 && dropped == 0, "%u -> %u: %llu frames zero-filled, %llu dropped",
          c->in_rate, c->out_rate, (unsigned long long)shortfall, (unsigned long long)dropped);
    CHECK(memcmp(again, out, (size_t)c->out_period * 8 * ofb) == 0,
          "%u -> %u: output after reset differs", c->in_rate, c->out_rate);

    stream_case lib = *c;
    lib.in_rate = lib_in;
    /* A trim changes the library's rate in mid-stream, which a reference at one fixed rate cannot
       reproduce, so only untrimmed streams are compared. */
    if (trims == 0) {
        /* The reference is written prefill frames into ref and the front zeroed afterwards,
           matching the carry's start. With 20000 spare frames allocated and 19000 granted, prefill
           may be at most 1000. */
        uint32_t n = reference(&lib, in, in_frames, ref + (size_t)prefill * ofb, out_frames + 19000);
        memset(ref, 0, (size_t)prefill * ofb);
        /* Without this the loop below could compare frames that reference never wrote. */
        CHECK(n + prefill >= out_frames, "%u -> %u: reference too short", c->in_rate, c->out_rate);
        for (uint32_t f = 0; f < out_frames; ++f)
            CHECK(memcmp(out + (size_t)f * ofb, ref + (size_t)f * ofb, ofb) == 0,
                  "%u -> %u, %u ch, format %u, periods %u/%u: frame %u differs from the library's",
                  c->in_rate, c->out_rate, c->channels, c->pcm_format, c->in_period, c->out_period, f);
    }
    printf("ok %u -> %u, %u ch, format %u, periods %u -> %u: library at %u Hz, carry %u, %u trims\n",
           c->in_rate, c->out_rate, c->channels, c->pcm_format, c->in_period, c->out_period, lib_in,
           prefill, trims);
    free(in);
    free(out);
    free(again);
    free(ref);
}

/* A long stream on the arbitrary-ratio path, whose 1/32768 step leaves the
 * library a few frames a second away from the period ratio: the trim must
 * keep the carry bounded for as long as it runs. */
static void run_drift(uint32_t in_rate, uint32_t out_rate, uint32_t in_period, uint32_t out_period,
                      uint32_t seconds)
{
    period_stream s;
    const char *why = "";
    CHECK(period_stream_open(&s, in_rate, out_rate, 2, ZELVOR_PCM_S16, 0, in_period, out_period, &why) == 0,
          "open failed: %s", why);
    int16_t *in = calloc((size_t)in_period * 2, sizeof *in);
    int16_t *out = malloc((size_t)out_period * 2 * sizeof *out);
    uint32_t lowest = UINT32_MAX, highest = 0;
    /* One call stands for out_period frames of playing time: 600 s at 44101 Hz in periods of 2205
       makes 12000 calls. */
    uint64_t periods = (uint64_t)seconds * out_rate / out_period;
    for (uint64_t i = 0; i < periods; ++i) {
        /* i * in_period + k / 2 is the running frame index, so the ramp continues across calls and
           both channels carry the same value, between -10000 and 10000. */
        for (uint32_t k = 0; k < in_period * 2; ++k)
            in[k] = (int16_t)((i * in_period + k / 2) * 37 % 20001 - 10000);
        period_stream_convert(&s, out, out_period, in, in_period);
        /* The first calls are left out because the level is still moving from the prefill to its
           steady value. */
        if (i > 100) {
            lowest = s.carry_fill < lowest ? s.carry_fill : lowest;
            highest = s.carry_fill > highest ? s.carry_fill : highest;
        }
    }
    uint64_t shortfall = s.shortfall, dropped = s.dropped;
    uint32_t trims = s.trims;
    int32_t target = s.target, band = s.band;
    period_stream_close(&s);
    free(in);
    free(out);
    CHECK(shortfall == 0 && dropped == 0, "%u -> %u: %llu zero-filled, %llu dropped", in_rate, out_rate,
          (unsigned long long)shortfall, (unsigned long long)dropped);
    /* A run without a trim would pass the level check below without having exercised the
       regulation at all. */
    CHECK(trims > 0, "%u -> %u: the drift never needed a trim", in_rate, out_rate);
    /* The level stays within the band plus what one period's jitter adds. */
    CHECK((int32_t)highest <= target + 2 * band && (int32_t)lowest >= target - 2 * band,
          "%u -> %u: carry ranged %u..%u around %d", in_rate, out_rate, lowest, highest, target);
    printf("ok drift %u -> %u over %u s: %u trims, carry %u..%u around %d\n", in_rate, out_rate, seconds,
           trims, lowest, highest, target);
}

static void run_refusals(void)
{
    static const struct {
        uint32_t in_rate, out_rate, channels;
    } refused[] = {
        {48000, 1000, 2},   /* filter wider than the history */
        {8000, 400001, 1},  /* more than 50 times apart */
        {48000, 44100, 9},  /* too many channels */
        {48000, 44100, 0},
    };
    for (size_t i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        period_stream s;
        const char *why = NULL;
        /* Periods of a hundredth of a second keep the ratio close to the rates: 8000 -> 400001
           gives 80 -> 4000, the library's rate stays 8000, and 400001 / 8000 is just above 50. */
        uint32_t in_p = refused[i].in_rate / 100, out_p = refused[i].out_rate / 100;
        int rc = period_stream_open(&s, refused[i].in_rate, refused[i].out_rate, refused[i].channels,
                                    ZELVOR_PCM_S16, 0, in_p, out_p, &why);
        /* period_stream_open clears the struct first and closes it on later failures, so the
           pointers must be null wherever it gave up. */
        CHECK(rc == -1 && why != NULL && s.buffer == NULL && s.carry == NULL,
              "%u -> %u, %u ch was not refused cleanly", refused[i].in_rate, refused[i].out_rate,
              refused[i].channels);
    }
    printf("ok refusals\n");
}

int main(void)
{
    /* Rows with more than two channels go through the multichannel wrapper, and the odd counts
       leave it one channel without a partner. */
    static const stream_case cases[] = {
        {44100, 48000, 2, ZELVOR_PCM_S16, 1470, 1600},
        {44100, 48000, 2, ZELVOR_PCM_S16, 1001, 1089}, /* periods off the nominal ratio */
        {48000, 44100, 1, ZELVOR_PCM_S16, 997, 916},
        {8000, 48000, 6, ZELVOR_PCM_S16, 77, 462},
        {8000, 48000, 5, ZELVOR_PCM_S16, 500, 3000},
        {48000, 8000, 3, ZELVOR_PCM_S16, 1203, 200},
        {48000, 47952, 2, ZELVOR_PCM_S32, 1000, 999},
        {44100, 48000, 8, ZELVOR_PCM_S32, 147, 160},
        {96000, 44100, 2, ZELVOR_PCM_S24_IN_32, 960, 441},
        {22050, 48000, 1, ZELVOR_PCM_S16_TO_S32, 129, 280},
        {44100, 44100, 2, ZELVOR_PCM_S16, 333, 333},
        {48000, 48000, 4, ZELVOR_PCM_S32, 256, 256},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        run_case(&cases[i]);
    /* 400 input frames at 44101 / 8000 make 2205.05 frames for a period of 2205, a surplus of
       about one frame a second even before the path's own rounding. */
    run_drift(8000, 44101, 400, 2205, 600);
    run_drift(48000, 47952, 1003, 1002, 600);
    run_refusals();
    return failures ? 1 : 0;
}
