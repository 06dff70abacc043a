/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/* The real-time call pattern: a sound device asks for one period of 48 kHz
 * stereo output at a time, and its callback fills it by converting a 44.1 kHz
 * source. Everything the callback touches is set up before the stream starts;
 * the callback itself allocates nothing, takes no lock and runs bounded loops.
 *
 * Here a loop stands in for the device and a tone generator for the source
 * (a real program would read a lock-free FIFO filled by another thread); the
 * end of main checks that the device got a clean 1 kHz tone. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "roduvivir32.h"
#include "roduvivir32_instance.h"

enum {
    CHANNELS = 2,
    SOURCE_RATE = 44100,
    DEVICE_RATE = 48000,
    PERIOD_FRAMES = 256,       /* what the device asks for per callback */
    SOURCE_BLOCK_FRAMES = 441, /* what the source delivers per read */
    TONE_HZ = 1000,
    TONE_PEAK = 16000
};

/* Everything the callback uses, made before the stream starts. */
typedef struct Stream {
    void *converter;                               /* the instance's handle */
    int16_t block[SOURCE_BLOCK_FRAMES * CHANNELS]; /* the source's last block */
    uint32_t block_bytes;                          /* bytes it holds */
    uint32_t block_used;                           /* bytes of it converted */
    uint64_t source_frames;                        /* frames the source made */
    uint32_t underruns;                            /* periods padded with silence */
} Stream;

/* The source: fills the block and returns its bytes (0 when nothing is
 * available, which this generator never says). */
static uint32_t read_source(Stream *s)
{
    for (uint32_t i = 0; i < SOURCE_BLOCK_FRAMES; ++i) {
        const double t = (double)(s->source_frames + i) / SOURCE_RATE;
        const int16_t v = (int16_t)lrint(TONE_PEAK * sin(2 * 3.141592653589793 * TONE_HZ * t));
        s->block[CHANNELS * i] = v;
        s->block[CHANNELS * i + 1] = v;
    }
    s->source_frames += SOURCE_BLOCK_FRAMES;
    return (uint32_t)sizeof s->block;
}

/* The device callback: writes exactly `frames` frames of output. Each
 * Zelvor_Process call converts as much as the output room and the source's
 * block allow; the input it leaves is converted on the next round or the next
 * period, so nothing is lost or converted twice. */
static void on_period(Stream *s, int16_t *out, uint32_t frames)
{
    const uint32_t room = frames * CHANNELS * (uint32_t)sizeof(int16_t);
    uint32_t written = 0;
    while (written < room) {
        if (s->block_used == s->block_bytes) {
            s->block_bytes = read_source(s);
            s->block_used = 0;
            if (s->block_bytes == 0) break; /* the source has nothing: underrun */
        }
        uint32_t in_bytes = s->block_bytes - s->block_used; /* in: offered; out: left */
        uint32_t out_bytes = room - written;                /* in: room; out: written */
        const int32_t used = Zelvor_Process(s->converter, NULL,
                                            (const unsigned char *)s->block + s->block_used,
                                            &in_bytes, (unsigned char *)out + written,
                                            &out_bytes);
        if (used < 0) break; /* a null pointer: cannot happen here */
        s->block_used += (uint32_t)used;
        written += out_bytes;
        /* An instance for a ratio beyond the library's reach neither consumes
         * nor produces; give up on the period rather than spin. */
        if (used == 0 && out_bytes == 0) break;
    }
    if (written < room) { /* the device must get a whole period */
        memset((unsigned char *)out + written, 0, room - written);
        ++s->underruns;
    }
}

int main(void)
{
    /* Set-up, off the audio thread: size, allocate, open. */
    const Zelvor_Param param = {SOURCE_RATE, CHANNELS, DEVICE_RATE, CHANNELS, ZELVOR_PCM_S16};
    uint32_t size = 0, scratch_size = 0;
    if (Zelvor_GetBufferSize(&size, &scratch_size, &param) != 0) return 1;
    Stream *s = calloc(1, sizeof *s);
    void *buffer = malloc(size);
    if (s == NULL || buffer == NULL || Zelvor_Open(&s->converter, buffer, &param) != 0) return 1;
    const Zelvor_Instance *inst = s->converter;
    /* The first period must have room for the leading zero frames. */
    if (inst->hist_need > PERIOD_FRAMES || !Zelvor_InstanceCanProduce(inst)) return 1;
    const uint32_t latency = Zelvor_InstanceLatency(inst);

    /* The stream: two seconds of periods, as the device would ask for them.
     * Halfway, the source's clock is found to run 10 Hz fast; the converter
     * glides to the measured rate (this call is as cheap as the others and
     * may come from the callback itself). */
    enum { PERIODS = 2 * DEVICE_RATE / PERIOD_FRAMES };
    static int16_t played[PERIODS * PERIOD_FRAMES * CHANNELS];
    for (uint32_t p = 0; p < PERIODS; ++p) {
        if (p == PERIODS / 2 && Zelvor_SetSamplingRate(s->converter, SOURCE_RATE + 10) != 0)
            return 1;
        on_period(s, played + (size_t)p * PERIOD_FRAMES * CHANNELS, PERIOD_FRAMES);
    }

    /* Tear-down: no close call; the buffer is the instance. */
    free(buffer);

    /* What the device got: every period whole, and after the latency a tone
     * of TONE_HZ (two sign changes per cycle, a little fewer after the
     * source's rate was raised by 10 Hz) at the source's level, in both
     * channels alike. */
    const uint32_t frames = PERIODS * PERIOD_FRAMES;
    uint32_t changes = 0, mismatched = 0;
    int peak = 0;
    for (uint32_t i = latency + 1; i < frames; ++i) {
        const int16_t a = played[CHANNELS * (i - 1)], b = played[CHANNELS * i];
        if ((a < 0) != (b < 0)) ++changes;
        if (abs(b) > peak) peak = abs(b);
        if (played[CHANNELS * i + 1] != b) ++mismatched;
    }
    const double seconds = (double)(frames - latency - 1) / DEVICE_RATE;
    const double expected = 2.0 * TONE_HZ * seconds;
    printf("%u periods of %d frames, latency %u frames, %u underruns, %u sign changes "
           "(about %.0f expected), peak %d\n",
           (unsigned)PERIODS, PERIOD_FRAMES, latency, s->underruns, changes, expected, peak);
    const int ok = s->underruns == 0 && mismatched == 0 && fabs(changes - expected) < 4 &&
                   peak > TONE_PEAK * 98 / 100 && peak < TONE_PEAK * 102 / 100;
    free(s);
    return ok ? 0 : 1;
}
