/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/*
 * Plays a raw interleaved file through an ALSA PCM with alsa-lib directly,
 * with a chosen (odd) period size and writes of a chosen (odd) size, then
 * drains and prints the PCM's dump, the converter's included.
 *
 * Usage: play_odd_periods DEVICE FORMAT RATE CHANNELS PERIOD CHUNK FILE
 * FORMAT is an ALSA format name (S16_LE, S32_LE, ...).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <alsa/asoundlib.h>

/* The input file is read into memory whole, then the PCM is opened, configured, fed with blocking
   interleaved writes and drained, in that order. main counts its position in frames and turns it
   into a byte offset with the frame size, moving on only by what a write accepted. ALSA errors go
   through fail, which prints the text for the negative code and supplies exit status 1, while
   unusable arguments end with status 2. */
static int fail(const char *what, int err)
{
    fprintf(stderr, "play_odd_periods: %s: %s\n", what, snd_strerror(err));
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 8) {
        fprintf(stderr, "usage: play_odd_periods DEVICE FORMAT RATE CHANNELS PERIOD CHUNK FILE\n");
        return 2;
    }
    snd_pcm_format_t format = snd_pcm_format_value(argv[2]);
    unsigned int rate = (unsigned int)strtoul(argv[3], NULL, 10);
    unsigned int channels = (unsigned int)strtoul(argv[4], NULL, 10);
    snd_pcm_uframes_t period = strtoul(argv[5], NULL, 10);
    snd_pcm_uframes_t chunk = strtoul(argv[6], NULL, 10);
    if (format == SND_PCM_FORMAT_UNKNOWN || rate == 0 || channels == 0 || period == 0 || chunk == 0) {
        fprintf(stderr, "play_odd_periods: bad arguments\n");
        return 2;
    }

    FILE *f = fopen(argv[7], "rb");
    if (!f) {
        perror(argv[7]);
        return 1;
    }
    /* The physical width includes padding: stereo S24_LE has 32-bit words, so a frame is 32 / 8 *
       2 = 8 bytes. */
    size_t frame_bytes = (size_t)snd_pcm_format_physical_width(format) / 8 * channels;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    /* An empty file still asks for one byte, since malloc(0) may return NULL and would look like a
       failure. */
    unsigned char *data = malloc(size > 0 ? (size_t)size : 1);
    if (!data || fread(data, 1, (size_t)size, f) != (size_t)size) {
        fprintf(stderr, "play_odd_periods: cannot read %s\n", argv[7]);
        return 1;
    }
    fclose(f);
    /* Division drops an incomplete last frame: 1003 bytes of 4-byte frames give 250 frames. */
    snd_pcm_uframes_t frames = (snd_pcm_uframes_t)size / frame_bytes;

    snd_pcm_t *pcm;
    int err = snd_pcm_open(&pcm, argv[1], SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0)
        return fail("open", err);
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_hw_params_any(pcm, hw);
    snd_pcm_uframes_t buffer = 4 * period;
    /* Rate and period size are demanded exactly, so a PCM that cannot offer them ends the run
       here; only the buffer size may move to a near value. */
    if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(pcm, hw, format)) < 0 ||
        (err = snd_pcm_hw_params_set_channels(pcm, hw, channels)) < 0 ||
        (err = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0)) < 0 ||
        (err = snd_pcm_hw_params_set_period_size(pcm, hw, period, 0)) < 0 ||
        (err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0 ||
        (err = snd_pcm_hw_params(pcm, hw)) < 0)
        return fail("hw_params", err);

    unsigned long xruns = 0;
    for (snd_pcm_uframes_t pos = 0; pos < frames;) {
        snd_pcm_uframes_t n = frames - pos < chunk ? frames - pos : chunk;
        snd_pcm_sframes_t w = snd_pcm_writei(pcm, data + pos * frame_bytes, n);
        if (w == -EPIPE) {
            ++xruns;
            /* After an underrun the PCM refuses writes until it is prepared again; pos has not
               moved, so the same block is retried. */
            snd_pcm_prepare(pcm);
            continue;
        }
        if (w < 0)
            return fail("write", (int)w);
        pos += (snd_pcm_uframes_t)w;
    }
    if ((err = snd_pcm_drain(pcm)) < 0)
        return fail("drain", err);

    snd_output_t *out;
    snd_output_stdio_attach(&out, stdout, 0);
    /* The dump must come before snd_pcm_close, while the converter and its counters still exist. */
    snd_pcm_dump(pcm, out);
    snd_output_close(out);
    printf("frames written: %lu, xruns: %lu\n", (unsigned long)frames, xruns);
    snd_pcm_close(pcm);
    free(data);
    return 0;
}
