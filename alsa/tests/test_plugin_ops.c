/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/*
 * The plugin's operations called the way alsa-lib calls them, on the built
 * module loaded with dlopen: the protocol versions it accepts, the formats
 * it offers, the format pairs and set-ups it refuses at init, and the same
 * output whether the areas are interleaved or one buffer per channel.
 *
 * Usage: test_plugin_ops PLUGIN
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <alsa/asoundlib.h>
#include <alsa/pcm_rate.h>

/* Each check opens its own converter objects through open_plugin and drives the table of functions
   it fills: init, the frame-count calls, reset, convert, free, close. A failed CHECK prints its
   line, adds to failures and lets the run go on, so one run can report several failures. An "ok"
   line says only that a check reached its end; the verdict is the exit status, which main derives
   from failures. */
static int failures;
/* The condition is evaluated exactly once, and several callers put the plugin call itself inside
   it, so CHECK must not be compiled out. The do/while wrapper makes it one statement, which keeps
   it usable under an unbraced if. */
#define CHECK(cond, ...)                                \
    do {                                                \
        if (!(cond)) {                                  \
            ++failures;                                 \
            printf("FAIL line %d: ", __LINE__);         \
            printf(__VA_ARGS__);                        \
            printf("\n");                               \
        }                                               \
    } while (0)

/* Null until main has looked up the entry point; the checks call it without testing it. */
static snd_pcm_rate_open_func_t open_plugin;

/* Has the signature of an alsa-lib error handler and drops the message, since check_refusals
   provokes errors on purpose. */
static void quiet(const char *file, int line, const char *function, int err, const char *fmt, ...)
{
    (void)file, (void)line, (void)function, (void)err, (void)fmt;
}

static snd_pcm_rate_info_t make_info(unsigned int in_rate, unsigned int out_rate, unsigned int channels,
                                     snd_pcm_format_t in_format, snd_pcm_format_t out_format,
                                     snd_pcm_uframes_t in_period, snd_pcm_uframes_t out_period)
{
    snd_pcm_rate_info_t info;
    memset(&info, 0, sizeof info);
    /* Positional fields: format, rate, buffer size, period size. The buffer is four periods on
       either side, so 441 frames in give a buffer of 1764. */
    info.in = (snd_pcm_rate_side_info_t){in_format, in_rate, 4 * in_period, in_period};
    info.out = (snd_pcm_rate_side_info_t){out_format, out_rate, 4 * out_period, out_period};
    info.channels = channels;
    return info;
}

static void check_versions(void)
{
    snd_pcm_rate_ops_t ops;
    void *obj = NULL;
    memset(&ops, 0, sizeof ops);
    /* The refused versions come first, so just the last of the three opens leaves an object, and
       the single close below matches it. */
    CHECK(open_plugin(0x010002, &obj, &ops) < 0, "a host without format negotiation was accepted");
    CHECK(open_plugin(0x010001, &obj, &ops) < 0, "the old protocol was accepted");
    CHECK(open_plugin(SND_PCM_RATE_PLUGIN_VERSION, &obj, &ops) == 0, "the current protocol was refused");
    /* ops was zeroed, so an operation the plugin leaves out reads as null here. convert_s16 has to
       stay null, while convert and the format query must be set. */
    CHECK(ops.version == 0x010003 && ops.convert && !ops.convert_s16 && ops.get_supported_formats,
          "operations incomplete");
    uint64_t in_formats = 0, out_formats = 0;
    unsigned int flags = 0;
    ops.get_supported_formats(obj, &in_formats, &out_formats, &flags);
    /* Each mask has one bit per format number. On a little-endian machine S16, S24 and S32 are 2,
       6 and 10, so the input mask is 0x444 and the output mask 0x404. The comparison is exact: an
       extra format fails as well as a missing one. */
    CHECK(in_formats == ((1ULL << SND_PCM_FORMAT_S16) | (1ULL << SND_PCM_FORMAT_S24) |
                         (1ULL << SND_PCM_FORMAT_S32)) &&
              out_formats == ((1ULL << SND_PCM_FORMAT_S16) | (1ULL << SND_PCM_FORMAT_S32)) &&
              flags == SND_PCM_RATE_FLAG_INTERLEAVED,
          "formats offered: in %llx out %llx flags %x", (unsigned long long)in_formats,
          (unsigned long long)out_formats, flags);
    ops.close(obj);
    printf("ok versions and formats\n");
}

static void check_refusals(void)
{
    static const struct {
        unsigned int in_rate, out_rate, channels;
        snd_pcm_format_t in_format, out_format;
    } refused[] = {
        {48000, 44100, 2, SND_PCM_FORMAT_S16, SND_PCM_FORMAT_S24}, /* no 24-bit output */
        {48000, 44100, 2, SND_PCM_FORMAT_FLOAT, SND_PCM_FORMAT_S32},
        {48000, 44100, 2, SND_PCM_FORMAT_S24, SND_PCM_FORMAT_S24},
        {48000, 1000, 2, SND_PCM_FORMAT_S16, SND_PCM_FORMAT_S16},
        {8000, 400008, 1, SND_PCM_FORMAT_S32, SND_PCM_FORMAT_S32},
        {48000, 44100, 9, SND_PCM_FORMAT_S16, SND_PCM_FORMAT_S16},
    };
    /* Silences alsa-lib's error output for the refusals below; passing NULL after the loop brings
       back the default handler. */
    snd_lib_error_set_handler(quiet);
    for (size_t i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        snd_pcm_rate_ops_t ops;
        void *obj;
        memset(&ops, 0, sizeof ops);
        open_plugin(SND_PCM_RATE_PLUGIN_VERSION, &obj, &ops);
        /* Periods of 20 ms, for example 960 frames at 48000 Hz and 882 at 44100 Hz. */
        snd_pcm_rate_info_t info = make_info(refused[i].in_rate, refused[i].out_rate, refused[i].channels,
                                             refused[i].in_format, refused[i].out_format,
                                             refused[i].in_rate / 50, refused[i].out_rate / 50);
        CHECK(ops.init(obj, &info) < 0, "set-up %zu was accepted", i);
        /* free and close run even though init refused, so the plugin has to accept both on an
           object that was not set up. */
        ops.free(obj);
        ops.close(obj);
    }
    snd_lib_error_set_handler(NULL);
    printf("ok refusals\n");
}

/* Three channels of 32-bit samples, interleaved into one buffer and split
 * into one buffer per channel (the layout of a non-interleaved device). */
static void check_area_layouts(void)
{
    /* Both periods last 10 ms: 441 / 44100 = 480 / 48000. That lets the frame counts map onto each
       other without rounding. */
    enum { CH = 3, IN_P = 441, OUT_P = 480, PERIODS = 6 };
    snd_pcm_rate_ops_t ops;
    void *obj;
    memset(&ops, 0, sizeof ops);
    open_plugin(SND_PCM_RATE_PLUGIN_VERSION, &obj, &ops);
    snd_pcm_rate_info_t info = make_info(44100, 48000, CH, SND_PCM_FORMAT_S32, SND_PCM_FORMAT_S32, IN_P, OUT_P);
    CHECK(ops.init(obj, &info) == 0, "set-up refused");
    CHECK(ops.input_frames(obj, OUT_P) == IN_P && ops.output_frames(obj, IN_P) == OUT_P,
          "period sizes do not map onto each other");

    /* Static to keep the sample arrays off the stack; this also makes the outputs start as zeros,
       which the silence test below relies on. */
    static int32_t in[PERIODS * IN_P * CH], out_a[PERIODS * OUT_P * CH];
    static int32_t planes_in[CH][PERIODS * IN_P], planes_out[CH][PERIODS * OUT_P];
    /* The product wraps in uint32_t, where overflow is defined, and the cast applies before the
       division. So i = 1 gives 2654435761, which becomes -1640531535 and then -410132883. Dividing
       by 4 keeps the signal to a quarter of full scale. */
    for (int i = 0; i < PERIODS * IN_P * CH; ++i)
        in[i] = (int32_t)((uint32_t)i * 2654435761u) / 4;
    for (int f = 0; f < PERIODS * IN_P; ++f)
        for (int c = 0; c < CH; ++c)
            planes_in[c][f] = in[f * CH + c];

    snd_pcm_channel_area_t src[CH], dst[CH];
    for (int c = 0; c < CH; ++c) {
        /* An area is an address, the offset of the first sample and the step between samples, both
           in bits. Channel 1 starts at bit 32 and steps 96 bits, one frame of three samples. */
        src[c] = (snd_pcm_channel_area_t){in, (unsigned int)(32 * c), 32 * CH};
        dst[c] = (snd_pcm_channel_area_t){out_a, (unsigned int)(32 * c), 32 * CH};
    }
    ops.reset(obj);
    for (int i = 0; i < PERIODS; ++i)
        ops.convert(obj, dst, (snd_pcm_uframes_t)i * OUT_P, OUT_P, src, (snd_pcm_uframes_t)i * IN_P, IN_P);

    for (int c = 0; c < CH; ++c) {
        src[c] = (snd_pcm_channel_area_t){planes_in[c], 0, 32};
        dst[c] = (snd_pcm_channel_area_t){planes_out[c], 0, 32};
    }
    /* Puts the converter back to its starting state, so both runs begin alike; history left from
       the interleaved run could change the first frames. */
    ops.reset(obj);
    for (int i = 0; i < PERIODS; ++i)
        ops.convert(obj, dst, (snd_pcm_uframes_t)i * OUT_P, OUT_P, src, (snd_pcm_uframes_t)i * IN_P, IN_P);

    /* Two all-zero outputs would also compare equal, so the check asks for some non-zero sample
       too. */
    int same = 1, silent = 1;
    for (int f = 0; f < PERIODS * OUT_P; ++f)
        for (int c = 0; c < CH; ++c) {
            same &= planes_out[c][f] == out_a[f * CH + c];
            silent &= out_a[f * CH + c] == 0;
        }
    CHECK(same && !silent, "per-channel areas gave other output than interleaved ones");
    ops.free(obj);
    ops.close(obj);
    printf("ok interleaved and per-channel areas\n");
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: test_plugin_ops PLUGIN\n");
        return 2;
    }
    /* RTLD_NOW resolves the module's functions at load, so a missing symbol shows up here and not
       in the middle of a check. */
    void *module = dlopen(argv[1], RTLD_NOW);
    if (!module) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    *(void **)&open_plugin = dlsym(module, "_snd_pcm_rate_roduvivir32_open");
    if (!open_plugin) {
        fprintf(stderr, "no entry point\n");
        return 1;
    }
    check_versions();
    check_refusals();
    check_area_layouts();
    /* Safe to unload only after the checks have closed their objects, because the ops tables point
       into the module. */
    dlclose(module);
    return failures ? 1 : 0;
}
