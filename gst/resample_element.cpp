// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// roduvivir32resample: a thin layer between GStreamer's base transform and
// the converter's streaming session (two chained, for a pair beyond one
// instance's reach: conversion.h). The session does the conversion, the
// aligned cut and the drain; this file negotiates, keeps the timeline,
// passes equal caps through, glides on a new input rate, converts float and
// 24-bit samples on either side, clips to the segment, drains where a stream
// ends or the next one starts, and turns every failure of the shared code
// into an element error, so that no exception reaches GStreamer's C
// callbacks.
#include "resample_element.h"

#include <gst/audio/audio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "caps_transform.h"
#include "conversion.h"
#include "host/converter.h"
#include "host/failure.h"
#include "host/rate_chain.h"
#include "host/setup_checks.h"
#include "sample_conversion.h"
#include "timeline.h"

// Resamples audio inside a GstBaseTransform. Caps arrive through sink_event, whose parent handler
// leads to set_caps; that either glides the running session to a new input rate or drains it and
// opens anew. Buffers arrive through generate_output and convert_buffer, which either hands them
// on untouched or runs them through the session, stamping output from the timeline. Both paths
// share State, where an empty session means passing through. A tail has to leave before the
// format, timeline or session it depends on is replaced, which fixes the order of steps in
// set_caps, end_stream and sink_event.
GST_DEBUG_CATEGORY_STATIC(resample_debug);
#define GST_CAT_DEFAULT resample_debug

namespace {

using roduvivir_gst::Timeline;

// In frames, 40 ms is 1920 at 48000 Hz: a timestamp further than that from the expected one ends
// the stream and starts another.
constexpr guint64 default_tolerance = 40 * GST_MSECOND;

// Input frames kept while passing through, so that a glide out of
// pass-through starts from the signal, not from silence.
constexpr size_t recent_frames_kept = 64;

// What set_caps settled, in the library's terms.
struct StreamFormat {
    GstAudioFormat in_format = GST_AUDIO_FORMAT_UNKNOWN;
    GstAudioFormat out_format = GST_AUDIO_FORMAT_UNKNOWN;
    uint32_t in_rate = 0;
    uint32_t out_rate = 0;
    uint32_t channels = 0;
    uint32_t pcm_format = 0;
    size_t in_frame = 0;      // bytes, the element's input format
    size_t out_frame = 0;     // bytes, the element's output format
    size_t library_out_frame = 0; // bytes, the library's output in one stage
    bool same_caps = false;
};

struct State {
    bool configured = false;
    StreamFormat format;
    std::optional<roduvivir_gst::Conversion> session; // none while passing through
    std::vector<unsigned char> recent;             // the last frames passed through
    size_t recent_count = 0;
    std::vector<int32_t> in_scratch;  // converted input, or silence for a gap
    std::vector<int32_t> out_scratch; // the library's output before converting it
    Timeline timeline;
    bool discont = false; // the next output buffer starts anew
    // Set when set_caps has posted its own error, so that sink_event does not add a second
    // explanation for the same caps.
    bool refusal_posted = false;
    std::atomic<GstClockTime> latency{0};
};

enum { PROP_0, PROP_TOLERANCE };

// clang-format off
#define RODUVIVIR32_CAPS                                                                   \
    "audio/x-raw, "                                                                        \
    "format = (string) { " GST_AUDIO_NE(S16) ", " GST_AUDIO_NE(S24_32) ", "                \
                           GST_AUDIO_NE(S32) ", " GST_AUDIO_NE(F32) ", "                   \
                           GST_AUDIO_NE(F64) " }, "                                        \
    "rate = (int) [ 1, MAX ], channels = (int) [ 1, 1024 ], layout = (string) interleaved"
// clang-format on

GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                             GST_STATIC_CAPS(RODUVIVIR32_CAPS));
GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(RODUVIVIR32_CAPS));

std::optional<StreamFormat> stream_format(GstCaps *incaps, GstCaps *outcaps) {
    const GstStructure *in = gst_caps_get_structure(incaps, 0);
    const GstStructure *out = gst_caps_get_structure(outcaps, 0);
    StreamFormat f;
    const char *in_name = gst_structure_get_string(in, "format");
    const char *out_name = gst_structure_get_string(out, "format");
    gint in_rate = 0, out_rate = 0, in_channels = 0, out_channels = 0;
    if (!in_name || !out_name || !gst_structure_get_int(in, "rate", &in_rate) ||
        !gst_structure_get_int(out, "rate", &out_rate) ||
        !gst_structure_get_int(in, "channels", &in_channels) ||
        !gst_structure_get_int(out, "channels", &out_channels) || in_rate <= 0 || out_rate <= 0 ||
        in_channels != out_channels || in_channels < 1 ||
        in_channels > static_cast<gint>(host::max_channels))
        return std::nullopt;
    f.in_format = gst_audio_format_from_string(in_name);
    f.out_format = gst_audio_format_from_string(out_name);
    const auto pcm_format = roduvivir_gst::library_format(f.in_format, f.out_format);
    if (!pcm_format)
        return std::nullopt;
    f.in_rate = static_cast<uint32_t>(in_rate);
    f.out_rate = static_cast<uint32_t>(out_rate);
    f.channels = static_cast<uint32_t>(in_channels);
    f.pcm_format = *pcm_format;
    const auto bytes_of = [](GstAudioFormat format) {
        return static_cast<size_t>(GST_AUDIO_FORMAT_INFO_WIDTH(gst_audio_format_get_info(format))) /
               8;
    };
    f.in_frame = bytes_of(f.in_format) * f.channels;
    f.out_frame = bytes_of(f.out_format) * f.channels;
    f.library_out_frame = host::output_sample_bytes(f.pcm_format) * f.channels;
    f.same_caps = gst_caps_is_equal(incaps, outcaps);
    return f;
}

// Only the input rate differs: a glide serves.
bool only_the_rate_changes(const StreamFormat &was, const StreamFormat &now) {
    // Also false when nothing differs at all; set_caps then drains and reopens instead of gliding.
    return was.in_format == now.in_format && was.out_format == now.out_format &&
           was.channels == now.channels && was.out_rate == now.out_rate &&
           was.in_rate != now.in_rate;
}

// A GStreamer buffer mapped for the scope of one conversion.
class Mapped {
  public:
    // A failed map leaves ok() false, and the destructor then skips the unmap. Callers test ok()
    // before they touch data().
    Mapped(GstBuffer *buffer, GstMapFlags flags) : buffer_(buffer) {
        mapped_ = gst_buffer_map(buffer, &info_, flags);
    }
    ~Mapped() {
        if (mapped_)
            gst_buffer_unmap(buffer_, &info_);
    }
    Mapped(const Mapped &) = delete;
    Mapped &operator=(const Mapped &) = delete;
    bool ok() const { return mapped_; }
    guint8 *data() const { return info_.data; }

  private:
    GstBuffer *buffer_;
    GstMapInfo info_{};
    bool mapped_ = false;
};

// BufferRef owns one reference, so early returns and exceptions drop the buffer; release() marks
// the places where GStreamer takes it over.
struct BufferUnref {
    void operator()(GstBuffer *buffer) const { gst_buffer_unref(buffer); }
};
using BufferRef = std::unique_ptr<GstBuffer, BufferUnref>;

} // namespace

// The parent comes first so that pointers can be cast between the GObject types and this one.
// GObject allocates the instance without running C++ constructors, hence State sits behind a
// pointer, created in init and deleted in finalize.
struct _Roduvivir32Resample {
    GstBaseTransform parent;
    guint64 tolerance; // object lock
    State *state;
};

G_DEFINE_TYPE(Roduvivir32Resample, roduvivir32_resample, GST_TYPE_BASE_TRANSFORM)
GST_ELEMENT_REGISTER_DEFINE(roduvivir32resample, "roduvivir32resample", GST_RANK_NONE,
                            RODUVIVIR32_TYPE_RESAMPLE)

namespace {

State &state_of(GstBaseTransform *trans) {
    return *RODUVIVIR32_RESAMPLE(trans)->state;
}

// The base class hands out a reference to the allocator, which is given back here; a null
// allocator means the default one. The result can be null, and callers check for it.
GstBuffer *allocate(GstBaseTransform *trans, size_t bytes) {
    GstAllocator *allocator = nullptr;
    GstAllocationParams params;
    gst_base_transform_get_allocator(trans, &allocator, &params);
    GstBuffer *buffer = gst_buffer_new_allocate(allocator, bytes, &params);
    if (allocator)
        gst_object_unref(allocator);
    return buffer;
}

// What the output trails the input by: the filter's reach, and the input
// frame the next output frame falls within, rounded up; in two stages, the
// two stages' added up.
void update_latency(GstBaseTransform *trans, State &st) {
    const GstClockTime latency = st.session ? st.session->latency() : 0;
    if (st.latency.exchange(latency) != latency)
        gst_element_post_message(GST_ELEMENT(trans), gst_message_new_latency(GST_OBJECT(trans)));
}

// Equal caps pass through once nothing of a conversion is left: at the
// start, and where the stream starts anew.
void pass_through(GstBaseTransform *trans, State &st) {
    // Whatever the session still holds is lost here, so callers drain or restart it first.
    st.session.reset();
    st.recent_count = 0;
    gst_base_transform_set_passthrough(trans, TRUE);
    update_latency(trans, st);
}

// Trims a buffer of the session's output to the frames written, stamps it
// and marks it where a stream starts.
void finish_output(State &st, GstBuffer *buffer, size_t frames) {
    // The buffer was allocated for the most the session might write, so it is cut to the real
    // length before it is stamped.
    gst_buffer_set_size(buffer, static_cast<gssize>(frames * st.format.out_frame));
    st.timeline.stamp_output(buffer, frames);
    // The flag goes on one buffer and is then cleared. It stays pending while calls yield no
    // frames, so the first buffer that really leaves carries it.
    if (st.discont) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        st.discont = false;
    }
}

// The library's input for frames frames of the element's input at data:
// the samples themselves, converted ones, or silence for a gap (no data).
const void *library_input(State &st, const guint8 *data, size_t frames) {
    const StreamFormat &f = st.format;
    if (data && !roduvivir_gst::converts_input(f.in_format))
        return data;
    const size_t samples = frames * f.channels;
    st.in_scratch.resize(samples); // as wide as any of the library's input samples
    if (data)
        roduvivir_gst::to_library(f.in_format, data, samples, f.channels, st.in_scratch.data());
    else
        std::fill(st.in_scratch.begin(), st.in_scratch.end(), 0);
    return st.in_scratch.data();
}

// A new buffer of bytes bytes, filled by fill through a write mapping.
template <typename Fill>
GstFlowReturn filled_buffer(GstBaseTransform *trans, size_t bytes, Fill fill, BufferRef &out) {
    out.reset(allocate(trans, bytes));
    if (!out)
        return GST_FLOW_ERROR;
    Mapped to(out.get(), GST_MAP_WRITE);
    if (!to.ok())
        return GST_FLOW_ERROR;
    fill(to.data());
    return GST_FLOW_OK;
}

// A buffer of the element's output format holding what write gives: write
// puts up to room frames of the library's output where it is told and
// returns how many. The library's output goes straight into the buffer where
// it is in the output format already.
template <typename Write>
GstFlowReturn produce(GstBaseTransform *trans, State &st, size_t room, Write write, BufferRef &out,
                      size_t &frames) {
    const StreamFormat &f = st.format;
    if (!roduvivir_gst::converts_output(st.session->output_format(), f.out_format))
        return filled_buffer(
            trans, room * f.out_frame, [&](guint8 *to) { frames = write(to); }, out);
    st.out_scratch.resize(room * f.channels); // the library gives 32-bit samples here
    frames = write(st.out_scratch.data());
    return filled_buffer(
        trans, frames * f.out_frame,
        [&](guint8 *to) {
            roduvivir_gst::from_library(f.out_format, st.out_scratch.data(), frames * f.channels,
                                        to);
        },
        out);
}

// Whether every byte of a buffer is zero: silence in every format.
bool silent(GstBuffer *buffer) {
    Mapped data(buffer, GST_MAP_READ);
    if (!data.ok())
        return false;
    const gsize size = gst_buffer_get_size(buffer);
    return std::all_of(data.data(), data.data() + size, [](guint8 b) { return b == 0; });
}

// Drains the session, pushes the tail and opens the session afresh.
GstFlowReturn push_tail(GstBaseTransform *trans, State &st) {
    if (!st.session)
        return GST_FLOW_OK;
    const size_t room = st.session->drain_room();
    if (room == 0) {
        st.session->restart();
        return GST_FLOW_OK;
    }
    BufferRef tail;
    size_t frames = 0;
    const GstFlowReturn made = produce(
        trans, st, room, [&](void *to) { return st.session->drain(to); }, tail, frames);
    st.session->restart();
    if (made != GST_FLOW_OK)
        return made;
    if (frames == 0)
        return GST_FLOW_OK;
    finish_output(st, tail.get(), frames);
    return gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(trans), tail.release());
}

// The end of a stream: its tail out, and pass-through again where the caps
// allow it.
GstFlowReturn end_stream(GstBaseTransform *trans, State &st) {
    // The tail goes first because its stamps come from the timeline that is stopped next.
    const GstFlowReturn flow = push_tail(trans, st);
    st.timeline.stop();
    // Frames from before the break must not lead in a later glide.
    st.recent_count = 0;
    // Equal caps with a live session arise when a glide ends at the output rate: 44100 to 48000
    // followed by 48000 to 48000 keeps the session running. Once drained it holds nothing, so the
    // switch loses no sound.
    if (st.configured && st.format.same_caps && st.session)
        pass_through(trans, st);
    return flow;
}

void open_stream(GstBaseTransform *trans, State &st, const StreamFormat &f) {
    st.recent.assign(recent_frames_kept * f.in_frame, 0);
    st.recent_count = 0;
    st.timeline.stop();
    if (f.same_caps) {
        st.session.reset();
        gst_base_transform_set_passthrough(trans, TRUE);
    } else {
        st.session.emplace(f.in_rate, f.out_rate, f.channels, f.pcm_format);
        gst_base_transform_set_passthrough(trans, FALSE);
    }
}

// Out of pass-through into a glide: the instance opens at the rates passed
// through and takes the last frames that went by, so that its history holds
// the signal and its output starts right after them.
void glide_out_of_pass_through(GstBaseTransform *trans, State &st, const StreamFormat &f) {
    st.session.emplace(st.format.in_rate, f.out_rate, f.channels, f.pcm_format);
    if (st.recent_count > 0) {
        std::vector<unsigned char> scratch(st.session->output_room(st.recent_count) *
                                           f.library_out_frame);
        st.session->lead_in(library_input(st, st.recent.data(), st.recent_count), st.recent_count,
                            scratch.data());
    }
    st.session->set_input_rate(f.in_rate);
    st.timeline.change_input_rate(f.in_rate);
    gst_base_transform_set_passthrough(trans, FALSE);
}

gboolean set_caps(GstBaseTransform *trans, GstCaps *incaps, GstCaps *outcaps) {
    State &st = state_of(trans);
    try {
        const auto f = stream_format(incaps, outcaps);
        if (!f) {
            GST_ELEMENT_ERROR(trans, CORE, NEGOTIATION, ("caps the element cannot convert"),
                              ("%" GST_PTR_FORMAT " to %" GST_PTR_FORMAT, incaps, outcaps));
            st.refusal_posted = true;
            return FALSE;
        }
        host::check_two_stage_setup(f->in_rate, f->out_rate, f->channels, f->pcm_format);
        // Two stages take no glide: a new input rate that needs them (or
        // leaves them) drains the stream and opens it afresh.
        const bool one_stage = !host::chain_if_needed(f->in_rate, f->out_rate,
                                                      host::input_kind(f->pcm_format));
        bool glided = false;
        if (st.configured && one_stage && only_the_rate_changes(st.format, *f)) {
            if (!st.session) {
                glide_out_of_pass_through(trans, st, *f);
                glided = true;
            } else {
                try {
                    st.session->set_input_rate(f->in_rate);
                    st.timeline.change_input_rate(f->in_rate);
                    glided = true;
                } catch (const host::Failure &) {
                    // Beyond what the running instance can reach, or a
                    // pair in two stages: drain and reopen below.
                }
            }
        }
        if (!glided) {
            if (st.configured)
                push_tail(trans, st); // in the old caps, which the pad still has
            open_stream(trans, st, *f);
        }
        st.format = *f;
        st.configured = true;
        update_latency(trans, st);
        return TRUE;
    } catch (const std::exception &e) {
        GST_ELEMENT_ERROR(trans, CORE, NEGOTIATION, ("%s", e.what()), (nullptr));
        st.refusal_posted = true;
        return FALSE;
    }
}

// A refused rate pair mostly never reaches set_caps: the caps offered hold
// only the rates the library converts, so negotiation fails before. Then the
// rate downstream takes nearest to the input's is the one to explain.
void explain_refusal(GstBaseTransform *trans, GstCaps *caps) {
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    gint rate = 0;
    const char *name = gst_structure_get_string(s, "format");
    if (!name || !gst_structure_get_int(s, "rate", &rate) || rate <= 0)
        return;
    const GstAudioFormat format = gst_audio_format_from_string(name);
    auto pcm_format = roduvivir_gst::library_format(format, format);
    if (!pcm_format)
        pcm_format = roduvivir_gst::library_format(format, GST_AUDIO_FORMAT_S32);
    if (!pcm_format)
        return;
    GstCaps *peer = gst_pad_peer_query_caps(GST_BASE_TRANSFORM_SRC_PAD(trans), nullptr);
    std::optional<gint> nearest;
    for (guint i = 0; peer && i < gst_caps_get_size(peer); ++i)
        if (const GValue *rates = gst_structure_get_value(gst_caps_get_structure(peer, i), "rate"))
            if (const auto r = roduvivir_gst::nearest_rate(rates, rate))
                if (!nearest || std::abs(int64_t{*r} - rate) < std::abs(int64_t{*nearest} - rate))
                    nearest = r;
    if (peer)
        gst_caps_unref(peer);
    if (!nearest || *nearest <= 0)
        return;
    try {
        host::check_two_stage_setup(static_cast<uint32_t>(rate), static_cast<uint32_t>(*nearest),
                                    1, *pcm_format);
    } catch (const std::exception &e) {
        GST_ELEMENT_ERROR(trans, CORE, NEGOTIATION, ("%s", e.what()),
                          ("no rate downstream takes is one the library converts %d Hz to", rate));
    }
}

gboolean sink_event(GstBaseTransform *trans, GstEvent *event) {
    auto *parent = GST_BASE_TRANSFORM_CLASS(roduvivir32_resample_parent_class);
    State &st = state_of(trans);
    try {
        switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS: {
            GstCaps *caps = nullptr;
            gst_event_parse_caps(event, &caps);
            gst_caps_ref(caps);
            st.refusal_posted = false;
            const gboolean ok = parent->sink_event(trans, event);
            if (!ok && !st.refusal_posted)
                explain_refusal(trans, caps);
            gst_caps_unref(caps);
            return ok;
        }
        // The stream so far ends where the next one starts without a flush
        // (gapless playback, concat): its tail goes out in its own segment,
        // before the next stream's events. A segment equal to the one in
        // force changes no time and ends nothing.
        case GST_EVENT_SEGMENT: {
            const GstSegment *segment = nullptr;
            gst_event_parse_segment(event, &segment);
            GstSegment now = trans->segment;
            now.position = segment->position; // which the base class moves on as buffers pass
            if (!gst_segment_is_equal(segment, &now))
                end_stream(trans, st);
            break;
        }
        case GST_EVENT_STREAM_START:
        case GST_EVENT_EOS: end_stream(trans, st); break;
        case GST_EVENT_FLUSH_STOP:
            // What is in the filter belongs to the data flushed away.
            if (st.session)
                st.session->restart();
            st.timeline.stop();
            st.recent_count = 0;
            if (st.configured && st.format.same_caps && st.session)
                pass_through(trans, st);
            break;
        default: break;
        }
    } catch (const std::exception &e) {
        GST_ELEMENT_ERROR(trans, STREAM, FAILED, ("%s", e.what()), (nullptr));
    }
    return parent->sink_event(trans, event);
}

// Keeps the last frames of a buffer passed through.
void remember(State &st, const guint8 *data, size_t frames) {
    const size_t frame = st.format.in_frame;
    // The newest frames win. A buffer of 441 gives taken 64 and kept 0, copying from its frame
    // 377. A buffer of 37 on top of 64 remembered gives taken 37 and kept 27: old frames 37 to 63
    // move to the front and the 37 new ones follow, 64 again.
    const size_t taken = std::min(frames, recent_frames_kept);
    const size_t kept = std::min(st.recent_count, recent_frames_kept - taken);
    // Source and destination can overlap, hence memmove.
    std::memmove(st.recent.data(), st.recent.data() + (st.recent_count - kept) * frame,
                 kept * frame);
    std::memcpy(st.recent.data() + kept * frame, data + (frames - taken) * frame, taken * frame);
    st.recent_count = kept + taken;
}

GstFlowReturn convert_buffer(GstBaseTransform *trans, BufferRef in, GstBuffer **outbuf) {
    State &st = state_of(trans);
    if (!st.configured)
        return GST_FLOW_NOT_NEGOTIATED;
    const gsize bytes = gst_buffer_get_size(in.get());
    if (bytes % st.format.in_frame != 0) {
        GST_ELEMENT_ERROR(trans, STREAM, FORMAT, ("a buffer that is not whole frames"),
                          ("%" G_GSIZE_FORMAT " bytes in frames of %" G_GSIZE_FORMAT, bytes,
                           static_cast<gsize>(st.format.in_frame)));
        return GST_FLOW_ERROR;
    }
    const size_t frames = bytes / st.format.in_frame;
    const GstClockTime pts = GST_BUFFER_PTS(in.get());
    GST_OBJECT_LOCK(trans);
    const GstClockTime tolerance = RODUVIVIR32_RESAMPLE(trans)->tolerance;
    GST_OBJECT_UNLOCK(trans);

    if (st.timeline.started() &&
        (GST_BUFFER_IS_DISCONT(in.get()) || !st.timeline.continues(pts, tolerance))) {
        const GstFlowReturn flow = end_stream(trans, st);
        if (flow != GST_FLOW_OK)
            return flow;
    }
    if (!st.timeline.started()) {
        st.timeline.start(pts, st.session ? st.session->in_rate() : st.format.in_rate,
                          st.format.out_rate);
        st.discont = true;
    }

    if (!st.session) { // passing through, as it came
        {
            Mapped data(in.get(), GST_MAP_READ);
            if (data.ok())
                remember(st, data.data(), frames);
        }
        st.timeline.add_input(frames);
        st.timeline.add_output(frames);
        st.discont = false;
        *outbuf = in.release();
        return GST_FLOW_OK;
    }

    // A gap is converted as the silence it stands for, whatever its bytes.
    const bool gap = GST_BUFFER_FLAG_IS_SET(in.get(), GST_BUFFER_FLAG_GAP);
    BufferRef out;
    size_t produced = 0;
    {
        Mapped from(in.get(), GST_MAP_READ);
        if (!from.ok())
            return GST_FLOW_ERROR;
        const void *samples = library_input(st, gap ? nullptr : from.data(), frames);
        const GstFlowReturn made = produce(
            trans, st, st.session->output_room(frames),
            [&](void *to) { return st.session->process(samples, frames, to); }, out, produced);
        if (made != GST_FLOW_OK)
            return made;
    }
    st.timeline.add_input(frames);
    if (produced == 0)
        return GST_FLOW_OK;
    finish_output(st, out.get(), produced);
    // Output of a gap that the filter's reach holds nothing but the gap in
    // is silence, and marked so; the tail of the signal before it is not.
    if (gap && silent(out.get()))
        GST_BUFFER_FLAG_SET(out.get(), GST_BUFFER_FLAG_GAP);
    *outbuf = out.release();
    return GST_FLOW_OK;
}

// The base class's default would allocate by transform_size and mark a
// buffer that gives no output as dropped, which flags the next one as a
// discontinuity; this one converts whatever the input gives.
GstFlowReturn generate_output(GstBaseTransform *trans, GstBuffer **outbuf) {
    *outbuf = nullptr;
    BufferRef in(trans->queued_buf);
    trans->queued_buf = nullptr;
    if (!in)
        return GST_FLOW_OK;
    State &st = state_of(trans);
    // Only the part within the segment is converted, as GStreamer's own
    // converters clip: the output spans what a sink or an encoder would
    // keep of the input.
    if (st.configured && trans->segment.format == GST_FORMAT_TIME) {
        in.reset(gst_audio_buffer_clip(in.release(), &trans->segment,
                                       static_cast<gint>(st.format.in_rate),
                                       static_cast<gint>(st.format.in_frame)));
        if (!in)
            return GST_FLOW_OK;
    }
    try {
        return convert_buffer(trans, std::move(in), outbuf);
    } catch (const std::exception &e) {
        GST_ELEMENT_ERROR(trans, STREAM, FAILED, ("%s", e.what()), (nullptr));
        return GST_FLOW_ERROR;
    }
}

GstCaps *transform_caps(GstBaseTransform *trans, GstPadDirection direction, GstCaps *caps,
                        GstCaps *filter) {
    try {
        return roduvivir_gst::transform_caps(direction, caps, filter);
    } catch (const std::exception &e) {
        GST_WARNING_OBJECT(trans, "no caps: %s", e.what());
        // Empty caps make negotiation fail in the ordinary way, without an exception crossing into
        // C.
        return gst_caps_new_empty();
    }
}

GstCaps *fixate_caps(GstBaseTransform *, GstPadDirection, GstCaps *caps, GstCaps *othercaps) {
    return roduvivir_gst::fixate_caps(caps, othercaps);
}

// The latency is the input the filter holds back beyond the last output
// frame, on the path now running (update_latency); nothing while passing
// through.
gboolean query(GstBaseTransform *trans, GstPadDirection direction, GstQuery *query) {
    if (direction == GST_PAD_SRC && GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        // Upstream fills in the query first, then this element adds its share: 5 ms from upstream
        // and 408163 ns here give a minimum of 5408163 ns.
        if (!gst_pad_peer_query(GST_BASE_TRANSFORM_SINK_PAD(trans), query))
            return FALSE;
        gboolean live = FALSE;
        GstClockTime min = 0, max = GST_CLOCK_TIME_NONE;
        gst_query_parse_latency(query, &live, &min, &max);
        const GstClockTime mine = state_of(trans).latency.load();
        gst_query_set_latency(query, live, min + mine,
                              GST_CLOCK_TIME_IS_VALID(max) ? max + mine : max);
        return TRUE;
    }
    return GST_BASE_TRANSFORM_CLASS(roduvivir32_resample_parent_class)
        ->query(trans, direction, query);
}

gboolean stop(GstBaseTransform *trans) {
    State &st = state_of(trans);
    // Clearing this makes a restarted element wait for caps again: convert_buffer refuses data and
    // set_caps neither glides nor drains.
    st.configured = false;
    st.session.reset();
    st.recent_count = 0;
    st.timeline.stop();
    st.latency = 0;
    return TRUE;
}

void set_property(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
    auto *self = RODUVIVIR32_RESAMPLE(object);
    if (id != PROP_TOLERANCE) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    GST_OBJECT_LOCK(self);
    // convert_buffer reads this for each buffer, so a change while playing applies from the next
    // one on.
    self->tolerance = g_value_get_uint64(value);
    GST_OBJECT_UNLOCK(self);
}

void get_property(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
    auto *self = RODUVIVIR32_RESAMPLE(object);
    if (id != PROP_TOLERANCE) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        return;
    }
    GST_OBJECT_LOCK(self);
    g_value_set_uint64(value, self->tolerance);
    GST_OBJECT_UNLOCK(self);
}

void finalize(GObject *object) {
    // State goes before the parent's finalize runs, while the instance is still whole.
    delete RODUVIVIR32_RESAMPLE(object)->state;
    G_OBJECT_CLASS(roduvivir32_resample_parent_class)->finalize(object);
}

} // namespace

static void roduvivir32_resample_class_init(Roduvivir32ResampleClass *klass) {
    GObjectClass *object_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass *transform_class = GST_BASE_TRANSFORM_CLASS(klass);

    object_class->set_property = set_property;
    object_class->get_property = get_property;
    object_class->finalize = finalize;
    g_object_class_install_property(
        object_class, PROP_TOLERANCE,
        g_param_spec_uint64(
            "tolerance", "Tolerance",
            "Largest difference (ns) between a buffer's timestamp and the end of the one before "
            "that still counts as continuous; a larger one, like a DISCONT flag, drains the "
            "stream and starts it anew at the new timestamp",
            0, G_MAXUINT64, default_tolerance,
            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                     GST_PARAM_MUTABLE_PLAYING)));

    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_add_static_pad_template(element_class, &src_template);
    gst_element_class_set_static_metadata(
        element_class, "roduvivir32 audio resampler", "Filter/Converter/Audio",
        "Converts the sample rate of raw audio bit-exactly in fixed point",
        "roduvivir32 developers");

    transform_class->passthrough_on_same_caps = FALSE;
    transform_class->transform_ip_on_passthrough = FALSE;
    transform_class->transform_caps = transform_caps;
    transform_class->fixate_caps = fixate_caps;
    transform_class->set_caps = set_caps;
    transform_class->sink_event = sink_event;
    transform_class->generate_output = generate_output;
    transform_class->query = query;
    transform_class->stop = stop;

    GST_DEBUG_CATEGORY_INIT(resample_debug, "roduvivir32resample", 0,
                            "roduvivir32 sample-rate converter");
}

static void roduvivir32_resample_init(Roduvivir32Resample *self) {
    self->tolerance = default_tolerance;
    // Runs as a C callback, so allocation must not throw; without a State no other method could
    // work, and g_error ends the program.
    self->state = new (std::nothrow) State();
    if (!self->state)
        g_error("roduvivir32resample: out of memory");
}
