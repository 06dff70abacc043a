/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/* The README's minimal example, built as C99 against the shared library:
 * converts one second of a 1 kHz tone from 44100 Hz to 48000 Hz, stereo
 * 16-bit, in blocks, and checks the counts add up. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "roduvivir32.h"

int main(void) {
    Zelvor_Param param = {44100, 2, 48000, 2, ZELVOR_PCM_S16};
    uint32_t size, scratch_size;
    void *handle;
    Zelvor_GetBufferSize(&size, &scratch_size, &param);
    void *buffer = malloc(size); /* malloc's alignment suits the record */
    if (!buffer || Zelvor_Open(&handle, buffer, &param) != 0) return 1;

    static int16_t in[44100 * 2];
    for (int i = 0; i < 44100; ++i) {
        in[2 * i] = in[2 * i + 1] = (int16_t)(16000 * sin(2 * 3.141592653589793 * 1000 * i / 44100));
    }
    int16_t out[2048 * 2];
    uint32_t frames_in = 0, frames_out = 0, offset = 0;
    while (offset < sizeof in) {
        uint32_t in_bytes = sizeof in - offset;
        if (in_bytes > 1024 * 4) in_bytes = 1024 * 4;  /* 1024 stereo frames per block */
        uint32_t out_bytes = sizeof out;
        int32_t used = Zelvor_Process(handle, NULL, (const char *)in + offset, &in_bytes, out,
                                      &out_bytes);
        if (used < 0) return 1;
        /* ... hand out_bytes of output on ... */
        offset += (uint32_t)used;
        frames_in += (uint32_t)used / 4;
        frames_out += out_bytes / 4;
    }
    free(buffer); /* no close call: freeing the buffer ends the instance */
    printf("%u frames in, %u frames out\n", frames_in, frames_out);
    /* One second in gives a second out, less the filter's look-ahead still held. */
    return frames_in == 44100 && frames_out > 47900 && frames_out <= 48000 ? 0 : 1;
}
