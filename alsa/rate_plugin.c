/* SPDX-License-Identifier: BSD-2-Clause */
/* SPDX-FileCopyrightText: The roduvivir32 authors */
/*
 * alsa-lib rate-converter plugin "roduvivir32": alsa-lib's rate PCM (and the
 * plug PCM through it) loads libasound_module_rate_roduvivir32.so when a
 * configuration names the converter, and calls the operations below once per
 * period. The conversion itself is the library's, through period_stream.
 */
#include <errno.h>
#include <string.h>
#include <stdlib.h>

#include <alsa/asoundlib.h>
#include <alsa/pcm_rate.h>

#include "period_stream.h"

typedef struct plugin_state {
    period_stream stream;
    int open;
    snd_pcm_format_t in_format, out_format;
    /* One period each way, for areas that are not interleaved. */
    unsigned char *in_stage, *out_stage;
} plugin_state;

/* The library's four sample layouts, as ALSA formats in native byte order:
 * 16-bit in and out, 16-bit in and 32-bit out, 24-bit samples in 32-bit words
 * in and 32-bit out, 32-bit in and out. 24- and 32-bit input may also go to a
 * 16-bit device: the 32-bit path runs and its output is rounded to 16 bits. */
static int choose_pcm_format(snd_pcm_format_t in, snd_pcm_format_t out, uint32_t *pcm_format,
                             uint32_t *narrow)
{
    *narrow = 0;
    if (out == SND_PCM_FORMAT_S16 && in == SND_PCM_FORMAT_S16) {
        *pcm_format = ZELVOR_PCM_S16;
        return 0;
    }
    if (out == SND_PCM_FORMAT_S16)
        *narrow = 1;
    else if (out != SND_PCM_FORMAT_S32)
        return -1;
    if (in == SND_PCM_FORMAT_S16) /* 16-bit out was taken above */
        *pcm_format = ZELVOR_PCM_S16_TO_S32;
    else if (in == SND_PCM_FORMAT_S24)
        *pcm_format = ZELVOR_PCM_S24_IN_32;
    else if (in == SND_PCM_FORMAT_S32)
        *pcm_format = ZELVOR_PCM_S32;
    else
        return -1;
    return 0;
}

static void release(plugin_state *p)
{
    if (p->open) {
        period_stream_close(&p->stream);
        p->open = 0;
    }
    free(p->in_stage);
    free(p->out_stage);
    p->in_stage = p->out_stage = NULL;
}

static int op_init(void *obj, snd_pcm_rate_info_t *info)
{
    plugin_state *p = obj;
    release(p);
    uint32_t pcm_format, narrow;
    if (choose_pcm_format(info->in.format, info->out.format, &pcm_format, &narrow) != 0) {
        SNDERR("roduvivir32: no conversion from %s to %s", snd_pcm_format_name(info->in.format),
               snd_pcm_format_name(info->out.format));
        return -EINVAL;
    }
    const char *why = "";
    if (period_stream_open(&p->stream, info->in.rate, info->out.rate, info->channels, pcm_format,
                           narrow, (uint32_t)info->in.period_size, (uint32_t)info->out.period_size,
                           &why) != 0) {
        SNDERR("roduvivir32: cannot convert %u Hz to %u Hz with %u channels: %s", info->in.rate,
               info->out.rate, info->channels, why);
        return -EINVAL;
    }
    p->open = 1;
    p->in_stage = malloc((size_t)p->stream.in_period * p->stream.in_frame_bytes);
    p->out_stage = malloc((size_t)p->stream.out_period * p->stream.out_frame_bytes);
    if (!p->in_stage || !p->out_stage) {
        release(p);
        return -ENOMEM;
    }
    p->in_format = info->in.format;
    p->out_format = info->out.format;
    return 0;
}

static void op_free(void *obj) { release(obj); }

static void op_close(void *obj)
{
    release(obj);
    free(obj);
}

static void op_reset(void *obj)
{
    plugin_state *p = obj;
    if (p->open)
        period_stream_reset(&p->stream);
}

static int op_adjust_pitch(void *obj, snd_pcm_rate_info_t *info)
{
    plugin_state *p = obj;
    if (!p->open)
        return 0;
    if (period_stream_retune(&p->stream, (uint32_t)info->in.period_size,
                             (uint32_t)info->out.period_size) != 0) {
        SNDERR("roduvivir32: cannot follow the period sizes %lu -> %lu", info->in.period_size,
               info->out.period_size);
        return -EINVAL;
    }
    return 0;
}

static unsigned char *area_sample(const snd_pcm_channel_area_t *area, snd_pcm_uframes_t frame)
{
    return (unsigned char *)area->addr + (area->first + area->step * frame) / 8;
}

/* Whether the areas are one interleaved block, channel 0 first, so that the
 * library can read or write them in place. */
static int interleaved(const snd_pcm_channel_area_t *areas, unsigned int channels,
                       unsigned int sample_bytes)
{
    for (unsigned int c = 0; c < channels; ++c)
        if (areas[c].addr != areas[0].addr || areas[c].first != areas[0].first + c * sample_bytes * 8 ||
            areas[c].step != channels * sample_bytes * 8)
            return 0;
    return 1;
}

/* Copies frames between per-channel areas and an interleaved stage, towards
 * the stage when to_stage is set and back out of it otherwise. */
static void copy_staged(const snd_pcm_channel_area_t *areas, snd_pcm_uframes_t offset,
                        unsigned int frames, unsigned int channels, unsigned int sample_bytes,
                        unsigned char *stage, int to_stage)
{
    for (unsigned int f = 0; f < frames; ++f)
        for (unsigned int c = 0; c < channels; ++c) {
            unsigned char *area = area_sample(&areas[c], offset + f);
            unsigned char *staged = stage + ((size_t)f * channels + c) * sample_bytes;
            memcpy(to_stage ? staged : area, to_stage ? area : staged, sample_bytes);
        }
}

/* alsa-lib hands interleaved areas (the plugin declares
 * SND_PCM_RATE_FLAG_INTERLEAVED) except where the slave's own areas are not;
 * those go through the staging buffers. */
static void op_convert(void *obj, const snd_pcm_channel_area_t *dst_areas,
                       snd_pcm_uframes_t dst_offset, unsigned int dst_frames,
                       const snd_pcm_channel_area_t *src_areas, snd_pcm_uframes_t src_offset,
                       unsigned int src_frames)
{
    plugin_state *p = obj;
    if (!p->open)
        return;
    const period_stream *s = &p->stream;
    unsigned int ch = s->channels, in_bytes = s->in_frame_bytes / ch, out_bytes = s->out_frame_bytes / ch;
    int src_direct = interleaved(src_areas, ch, in_bytes);
    int dst_direct = interleaved(dst_areas, ch, out_bytes);
    /* The staging buffers hold one period; alsa-lib never converts more. */
    if ((!src_direct && src_frames > s->in_period) || (!dst_direct && dst_frames > s->out_period))
        return;
    const void *src = area_sample(&src_areas[0], src_offset);
    void *dst = area_sample(&dst_areas[0], dst_offset);
    if (!src_direct) {
        copy_staged(src_areas, src_offset, src_frames, ch, in_bytes, p->in_stage, 1);
        src = p->in_stage;
    }
    period_stream_convert(&p->stream, dst_direct ? dst : p->out_stage, dst_frames, src, src_frames);
    if (!dst_direct)
        copy_staged(dst_areas, dst_offset, dst_frames, ch, out_bytes, p->out_stage, 0);
}

static snd_pcm_uframes_t op_input_frames(void *obj, snd_pcm_uframes_t frames)
{
    plugin_state *p = obj;
    return p->open ? period_stream_input_frames(&p->stream, frames) : frames;
}

static snd_pcm_uframes_t op_output_frames(void *obj, snd_pcm_uframes_t frames)
{
    plugin_state *p = obj;
    return p->open ? period_stream_output_frames(&p->stream, frames) : frames;
}

static void op_dump(void *obj, snd_output_t *out)
{
    plugin_state *p = obj;
    if (!p->open) {
        snd_output_printf(out, "roduvivir32 rate converter (not set up)\n");
        return;
    }
    const period_stream *s = &p->stream;
    snd_output_printf(out, "roduvivir32 rate converter: %u Hz -> %u Hz, %u channels, %s -> %s\n",
                      s->rate_in, s->param.out_sampling_rate, s->channels, snd_pcm_format_name(p->in_format),
                      snd_pcm_format_name(p->out_format));
    snd_output_printf(out, "  library: %u Hz -> %u Hz, pcm_format %u, %s path, %s\n",
                      s->param.in_sampling_rate, s->param.out_sampling_rate, s->param.pcm_format,
                      period_stream_path(s), s->multichannel ? "multichannel wrapper" : "one instance");
    snd_output_printf(out, "  periods: %u -> %u frames\n", s->in_period, s->out_period);
    snd_output_printf(out, "  latency: %u leading zero frames (library) + %u carry frames (plugin)\n",
                      period_stream_history_need(s), s->prefill);
    snd_output_printf(out, "  trim: %d Hz, %u changes; zero-filled %llu frames, dropped %llu frames\n",
                      s->trim, s->trims, (unsigned long long)s->shortfall,
                      (unsigned long long)s->dropped);
}

static int op_get_supported_formats(void *obj, uint64_t *in_formats, uint64_t *out_formats,
                                    unsigned int *flags)
{
    (void)obj;
    *in_formats = (1ULL << SND_PCM_FORMAT_S16) | (1ULL << SND_PCM_FORMAT_S24) |
                  (1ULL << SND_PCM_FORMAT_S32);
    *out_formats = (1ULL << SND_PCM_FORMAT_S16) | (1ULL << SND_PCM_FORMAT_S32);
    *flags = SND_PCM_RATE_FLAG_INTERLEAVED;
    return 0;
}

/* The entry point alsa-lib looks up; it offers the protocol version that
 * negotiates formats and refuses hosts that lack it (alsa-lib then reports
 * the converter as unavailable or tries the next one). */
__attribute__((visibility("default"))) int SND_PCM_RATE_PLUGIN_ENTRY(roduvivir32)(
    unsigned int version, void **objp, snd_pcm_rate_ops_t *ops);
int SND_PCM_RATE_PLUGIN_ENTRY(roduvivir32)(unsigned int version, void **objp,
                                            snd_pcm_rate_ops_t *ops)
{
    if (version < 0x010003)
        return -EINVAL;
    plugin_state *p = calloc(1, sizeof *p);
    if (!p)
        return -ENOMEM;
    *objp = p;
    ops->version = 0x010003;
    ops->init = op_init;
    ops->free = op_free;
    ops->close = op_close;
    ops->reset = op_reset;
    ops->adjust_pitch = op_adjust_pitch;
    ops->convert = op_convert;
    ops->convert_s16 = NULL;
    ops->input_frames = op_input_frames;
    ops->output_frames = op_output_frames;
    ops->get_supported_rates = NULL;
    ops->dump = op_dump;
    ops->get_supported_formats = op_get_supported_formats;
    return 0;
}
