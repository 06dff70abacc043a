/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/* The helpers of roduvivir32_instance.h, built as C99 against the shared
 * library: each one on instances opened for pairs whose answer follows from
 * the rules by hand. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "roduvivir32.h"
#include "roduvivir32_instance.h"

/* Opens real converter instances through the public calls and compares what the inline helpers
   report with answers worked out by hand. Each check function opens its own instances, reads them
   through the helpers and frees the buffer, so the check functions can run in any order. A
   mismatch is printed and added to one shared counter, and the run goes on; a failed open or a
   refused block ends the program at once. main turns the counter into the exit status. */
static int failures = 0;

/* Evaluates each argument once, into a long long, so pointers cannot be passed directly; compare
   them first and check the 0 or 1. The do/while makes it a single statement, which the unbraced if
   in check_paths relies on. #got prints the checked expression as written, so what only has to
   name the case. */
#define CHECK(what, got, want)                                                           \
    do {                                                                                 \
        long long got_ = (long long)(got), want_ = (long long)(want);                   \
        if (got_ != want_) {                                                             \
            printf("FAIL %s: %s is %lld, want %lld\n", what, #got, got_, want_);        \
            ++failures;                                                                  \
        }                                                                                \
    } while (0)

/* The caller owns buffer and frees it when done. There is no close call and inst is unusable after
   the free, so read everything from inst first. */
typedef struct Opened {
    void *buffer;
    Zelvor_Instance *inst;
} Opened;

/* Uses the same channel count for input and output. Exits instead of returning a failure, so
   callers use inst without testing it. */
static Opened open_instance(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                            uint32_t pcm_format)
{
    Zelvor_Param param = {in_rate, channels, out_rate, channels, pcm_format};
    uint32_t size = 0, scratch = 0;
    void *handle = NULL;
    Opened o = {NULL, NULL};
    Zelvor_GetBufferSize(&size, &scratch, &param);
    o.buffer = malloc(size);
    if (o.buffer == NULL || Zelvor_Open(&handle, o.buffer, &param) != 0) {
        printf("FAIL: cannot open %u -> %u\n", in_rate, out_rate);
        exit(1);
    }
    o.inst = (Zelvor_Instance *)handle;
    return o;
}

/* Path, reach and latency after open. The latency is hist_need, plus on the
 * arbitrary path the output frames of one input frame, out / in rounded
 * (1.087 -> 1, 0.918 -> 1, 0.459 -> 0, 5.513 -> 6), plus one frame for the
 * interpolator at equal rates. */
static void check_paths(void)
{
    /* Expected values are fixed by hand, not computed from the library. A pair beyond reach still
       opens and reports its path; only can_produce turns 0, and its extra is then not used. */
    static const struct {
        const char *what;
        uint32_t in_rate, out_rate, channels, pcm_format;
        Zelvor_Path path;
        int can_produce;
        uint32_t extra; /* latency beyond hist_need */
    } cases[] = {
        {"table upsampling", 44100, 48000, 2, ZELVOR_PCM_S16, ZELVOR_PATH_TABLE, 1, 0},
        {"table downsampling", 48000, 16000, 1, ZELVOR_PCM_S32, ZELVOR_PATH_TABLE, 1, 0},
        {"arbitrary upsampling", 44100, 47952, 1, ZELVOR_PCM_S16, ZELVOR_PATH_ARBITRARY, 1, 1},
        {"arbitrary, just below 1:1", 48000, 44056, 2, ZELVOR_PCM_S24_IN_32, ZELVOR_PATH_ARBITRARY,
         1, 1},
        {"arbitrary, below 1:2", 96000, 44056, 1, ZELVOR_PCM_S16, ZELVOR_PATH_ARBITRARY, 1, 0},
        {"arbitrary, 1:5.5", 8000, 44101, 1, ZELVOR_PCM_S16_TO_S32, ZELVOR_PATH_ARBITRARY, 1, 6},
        {"equal rates, 16-bit", 48000, 48000, 1, ZELVOR_PCM_S16, ZELVOR_PATH_INTERPOLATION, 1, 1},
        {"equal rates, 32-bit", 48000, 48000, 2, ZELVOR_PCM_S32, ZELVOR_PATH_BYPASS, 1, 0},
        {"table 24:1, within reach", 48000, 2000, 1, ZELVOR_PCM_S16, ZELVOR_PATH_TABLE, 1, 0},
        {"table 32:1, beyond reach", 51200, 1600, 1, ZELVOR_PCM_S16, ZELVOR_PATH_TABLE, 0, 0},
        {"arbitrary 48:1, beyond reach", 48000, 1000, 1, ZELVOR_PCM_S16, ZELVOR_PATH_ARBITRARY, 0,
         0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        Opened o = open_instance(cases[i].in_rate, cases[i].out_rate, cases[i].channels,
                                 cases[i].pcm_format);
        CHECK(cases[i].what, Zelvor_InstancePath(o.inst), cases[i].path);
        CHECK(cases[i].what, Zelvor_InstanceCanProduce(o.inst), cases[i].can_produce);
        /* Ties the helper's answer to the field behind it. With the check above, this also pins
           hist_need: below 512 at 24:1, at least 512 at 32:1. */
        CHECK(cases[i].what, Zelvor_InstanceCanProduce(o.inst), o.inst->hist_need < 512);
        CHECK(cases[i].what, Zelvor_InstanceGliding(o.inst), 0);
        if (cases[i].can_produce)
            CHECK(cases[i].what, Zelvor_InstanceLatency(o.inst),
                  o.inst->hist_need + cases[i].extra);
        free(o.buffer);
    }
}

/* Runs 16-bit mono silence through the instance until it has written at
 * least frames output frames. */
static void run_output(Zelvor_Instance *inst, uint32_t frames)
{
    /* Sized for the widest samples: 1024 mono frames take 2048 bytes in a 16-bit format and 4096
       in a 32-bit one, which fills in exactly. Static storage makes the input zero. */
    static int32_t in[1024], out[4096];
    uint32_t written = 0;
    while (written < frames) {
        /* Both counts are set afresh each round because Zelvor_Process overwrites them. The loop
           ends only through output, so the instance must be able to produce some. */
        uint32_t in_bytes = 1024 * Zelvor_InputSampleBytes(inst->pcm_format);
        uint32_t out_bytes = sizeof out;
        if (Zelvor_Process(inst, NULL, in, &in_bytes, out, &out_bytes) < 0) {
            printf("FAIL: Zelvor_Process refused a block\n");
            exit(1);
        }
        /* out_bytes now holds the bytes written. Samples equal frames here only because the
           instance is mono. */
        written += out_bytes / Zelvor_OutputSampleBytes(inst->pcm_format);
    }
}

/* A glide runs from the rate change until the interpolator has counted out
 * its 20 ms (960 output frames at 48000 Hz); a change to equal rates in a
 * 32-bit format goes straight to the bypass copy, the flag left set. */
static void check_gliding(void)
{
    Opened table = open_instance(44100, 48000, 1, ZELVOR_PCM_S16);
    Zelvor_SetSamplingRate(table.inst, 44000);
    CHECK("glide on the table path", Zelvor_InstanceGliding(table.inst), 1);
    CHECK("glide on the table path", Zelvor_InstancePath(table.inst), ZELVOR_PATH_TABLE);
    /* 960 frames cover the glide and 2048 more are margin, so at least 3008 frames come out before
       the flag is read again. */
    run_output(table.inst, 960 + 2048);
    CHECK("glide on the table path, seen out", Zelvor_InstanceGliding(table.inst), 0);
    free(table.buffer);

    Opened equal16 = open_instance(44100, 48000, 1, ZELVOR_PCM_S16);
    Zelvor_SetSamplingRate(equal16.inst, 48000);
    /* The path already reads as interpolation while the glide is still running, so the two helpers
       answer separate questions. */
    CHECK("glide to equal rates, 16-bit", Zelvor_InstanceGliding(equal16.inst), 1);
    CHECK("glide to equal rates, 16-bit", Zelvor_InstancePath(equal16.inst),
          ZELVOR_PATH_INTERPOLATION);
    run_output(equal16.inst, 960 + 2048);
    CHECK("glide to equal rates, 16-bit, seen out", Zelvor_InstanceGliding(equal16.inst), 0);
    free(equal16.buffer);

    Opened equal32 = open_instance(44100, 48000, 1, ZELVOR_PCM_S32);
    Zelvor_SetSamplingRate(equal32.inst, 48000);
    /* Reads the raw field beside the helper on purpose: the field stays 1 while the helper says 0,
       so the helper cannot simply return the field. The run in between shows that processing does
       not clear it either. */
    CHECK("change to equal rates, 32-bit", equal32.inst->gliding, 1);
    CHECK("change to equal rates, 32-bit", Zelvor_InstanceGliding(equal32.inst), 0);
    run_output(equal32.inst, 960 + 2048);
    CHECK("change to equal rates, 32-bit, later", equal32.inst->gliding, 1);
    CHECK("change to equal rates, 32-bit, later", Zelvor_InstanceGliding(equal32.inst), 0);
    free(equal32.buffer);
}

/* Five channels: two pair instances and a mono one, in channel order. */
static void check_wrapper(void)
{
    /* Five channels split as 2 + 2 + 1, hence three instances, with the mono one at index 2. */
    Zelvor_Param param = {44100, 5, 48000, 5, ZELVOR_PCM_S16};
    uint32_t size = 0, scratch = 0;
    void *handle = NULL;
    Zelvor_MultiChannel_GetBufferSize(&size, &scratch, &param);
    void *buffer = malloc(size);
    if (buffer == NULL || Zelvor_MultiChannel_Open(&handle, buffer, &param) != 0) {
        printf("FAIL: cannot open the wrapper\n");
        exit(1);
    }
    const Zelvor_MultiInstance *multi = (const Zelvor_MultiInstance *)handle;
    CHECK("five channels", Zelvor_MultiChannel_InstanceCount(multi), 3);
    for (uint32_t i = 0; i < 3; ++i) {
        const Zelvor_Instance *inst = Zelvor_MultiChannel_Instance(multi, i);
        /* The pointers are compared here and the result checked as 1, which shows the accessor
           returns the stored handle itself. */
        CHECK("five channels", (const void *)inst == multi->handles[i], 1);
        CHECK("five channels", inst->in_channels, i < 2 ? 2 : 1);
        CHECK("five channels", inst->in_rate, 44100);
    }
    free(buffer);
}

static void check_sample_bytes(void)
{
    /* Indexed by the pcm_format value. Only format 1 differs between the sides, with 2 bytes in
       and 4 out, so swapping the two helpers would show up there. */
    static const uint32_t in_bytes[] = {2, 2, 4, 4}, out_bytes[] = {2, 4, 4, 4};
    for (uint32_t format = 0; format < 4; ++format) {
        CHECK("input sample bytes", Zelvor_InputSampleBytes(format), in_bytes[format]);
        CHECK("output sample bytes", Zelvor_OutputSampleBytes(format), out_bytes[format]);
    }
}

int main(void)
{
    check_paths();
    check_gliding();
    check_wrapper();
    check_sample_bytes();
    if (failures == 0)
        printf("instance helpers: all checks passed\n");
    /* Returns 1 rather than the count, since an exit status keeps only the low eight bits on POSIX
       systems and 256 failures would read as success. */
    return failures == 0 ? 0 : 1;
}
