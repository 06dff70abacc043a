/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/* The library's own bytes for a stream driven block by block, straight
 * through the C interface, for the package's tests to compare against:
 *
 *   stream_reference IN.raw OUT.raw FORMAT CHANNELS IN_RATE OUT_RATE STEP...
 *
 * IN.raw holds interleaved samples of the format's input type. Each STEP is
 * pN (convert the next N frames, all of them), rHZ (glide to a new input
 * rate) or z (reset). OUT.raw gets everything the library wrote, in order.
 * Rate changes and resets need 1 or 2 channels; 3 to 8 channels run through
 * the multichannel wrapper. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "roduvivir32.h"

static void fail(const char *what) {
    fprintf(stderr, "stream_reference: %s\n", what);
    exit(1);
}

static unsigned char *read_file(const char *path, size_t *size) {
    FILE *f = fopen(path, "rb");
    if (!f) fail("cannot open the input");
    fseek(f, 0, SEEK_END);
    *size = (size_t)ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *data = malloc(*size + 1);
    if (!data || fread(data, 1, *size, f) != *size) fail("cannot read the input");
    fclose(f);
    return data;
}

int main(int argc, char **argv) {
    if (argc < 8) fail("usage: IN.raw OUT.raw FORMAT CHANNELS IN_RATE OUT_RATE STEP...");
    Zelvor_Param param;
    param.pcm_format = (uint32_t)strtoul(argv[3], NULL, 10);
    param.in_channel = param.out_channel = (uint32_t)strtoul(argv[4], NULL, 10);
    param.in_sampling_rate = (uint32_t)strtoul(argv[5], NULL, 10);
    param.out_sampling_rate = (uint32_t)strtoul(argv[6], NULL, 10);
    const int multi = param.in_channel > 2;
    const size_t in_frame = (param.pcm_format <= 1 ? 2u : 4u) * param.in_channel;
    const size_t out_frame = (param.pcm_format == 0 ? 2u : 4u) * param.out_channel;

    uint32_t size = 0, scratch_size = 0;
    if ((multi ? Zelvor_MultiChannel_GetBufferSize : Zelvor_GetBufferSize)(&size, &scratch_size,
                                                                          &param) != 0)
        fail("no buffer size");
    void *work = aligned_alloc(16, (size + 15) / 16 * 16);
    void *scratch = scratch_size ? aligned_alloc(16, (scratch_size + 15) / 16 * 16) : NULL;
    void *handle = NULL;
    if ((multi ? Zelvor_MultiChannel_Open : Zelvor_Open)(&handle, work, &param) != 0)
        fail("the library refuses the setup");

    size_t in_size = 0, at = 0;
    unsigned char *in = read_file(argv[1], &in_size);
    FILE *out_file = fopen(argv[2], "wb");
    if (!out_file) fail("cannot create the output");
    const size_t room_frames = 1 << 16; /* far more than one call of 1024 frames gives */
    unsigned char *out = malloc(room_frames * out_frame);

    for (int i = 7; i < argc; ++i) {
        const char *step = argv[i];
        if (step[0] == 'r' || step[0] == 'z') {
            if (multi) fail("rate changes and resets need 1 or 2 channels");
            if (step[0] == 'z') {
                Zelvor_Reset(handle);
                continue;
            }
            const uint32_t rate = (uint32_t)strtoul(step + 1, NULL, 10);
            if (Zelvor_SetSamplingRate(handle, rate) != 0) fail("the library refuses the rate");
            continue;
        }
        if (step[0] != 'p') fail("unknown step");
        size_t frames = strtoul(step + 1, NULL, 10);
        if (at + frames * in_frame > in_size) fail("the steps run past the input");
        /* Calls of at most 1024 frames, each with room for all it can give. */
        while (frames > 0) {
            const size_t offered = frames < 1024 ? frames : 1024;
            uint32_t in_bytes = (uint32_t)(offered * in_frame);
            uint32_t out_bytes = (uint32_t)(room_frames * out_frame);
            const int32_t used =
                (multi ? Zelvor_MultiChannel_Process : Zelvor_Process)(handle, scratch, in + at,
                                                                       &in_bytes, out, &out_bytes);
            if (used < 0) fail("the library refuses a block");
            if (used == 0 && out_bytes == 0) fail("the library stopped consuming input");
            fwrite(out, 1, out_bytes, out_file);
            at += (size_t)used;
            frames -= (size_t)used / in_frame;
        }
    }
    if (fclose(out_file) != 0) fail("cannot write the output");
    free(in);
    free(out);
    free(work);
    free(scratch);
    return 0;
}
