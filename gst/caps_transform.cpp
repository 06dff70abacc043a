// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "caps_transform.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/converter.h"
#include "host/rate_reach.h"
#include "roduvivir32.h"

namespace roduvivir_gst {

namespace {

// The sample formats taken and given, each with what it is in the library;
// any of them converts to any other.
struct SampleFormat {
    GstAudioFormat gst;
    host::SampleKind kind;
};

// The order matters: it is the order of formats_of when no format is named, and the order in which
// transform_caps offers the formats that need a conversion.
constexpr SampleFormat sample_formats[] = {
    {GST_AUDIO_FORMAT_S16, host::SampleKind::int16},
    {GST_AUDIO_FORMAT_S24_32, host::SampleKind::int24},
    {GST_AUDIO_FORMAT_S32, host::SampleKind::int32},
    {GST_AUDIO_FORMAT_F32, host::SampleKind::floating},
    {GST_AUDIO_FORMAT_F64, host::SampleKind::floating},
};

// The result points into the constant table, so it stays valid and is not to be freed. Null means
// that the element does not handle the format.
const SampleFormat *sample_format(GstAudioFormat format) {
    for (const SampleFormat &f : sample_formats)
        if (f.gst == format)
            return &f;
    return nullptr;
}

// The formats a structure's format field names among the element's, in its
// order; all of them when the field is absent.
std::vector<GstAudioFormat> formats_of(const GstStructure *s) {
    std::vector<GstAudioFormat> formats;
    auto add = [&](const GValue *v) {
        if (!G_VALUE_HOLDS_STRING(v))
            return;
        const GstAudioFormat f = gst_audio_format_from_string(g_value_get_string(v));
        // Unknown names, formats outside the table and repeats are dropped without notice. The
        // result can therefore be empty, and transform_caps then offers nothing for that
        // structure.
        if (sample_format(f) && std::find(formats.begin(), formats.end(), f) == formats.end())
            formats.push_back(f);
    };
    const GValue *field = gst_structure_get_value(s, "format");
    if (!field) {
        for (const SampleFormat &f : sample_formats)
            formats.push_back(f.gst);
        return formats;
    }
    if (GST_VALUE_HOLDS_LIST(field)) {
        for (guint i = 0; i < gst_value_list_get_size(field); ++i)
            add(gst_value_list_get_value(field, i));
    } else {
        add(field);
    }
    return formats;
}

// Partner rates as GStreamer compares caps reliably: each run of rates as a
// range of its own, the single rates in one list (a list that mixes ranges
// and rates defeats the subset checks of the base classes).
struct RateSet {
    std::vector<host::RateSpan> runs;
    std::vector<gint> singles;

    void add(const host::RateSpan &span) {
        // Caps hold rates as signed ints, so a span wholly above G_MAXINT is dropped and one that
        // crosses it is cut there: 2000000000 to 3000000000 ends at 2147483647.
        if (span.low > G_MAXINT)
            return;
        const uint32_t high = std::min<uint32_t>(span.high, G_MAXINT);
        // An int range in GStreamer needs its minimum below its maximum, so a span of one rate has
        // to be kept as a plain integer. The test uses the clipped upper end.
        if (span.low == high)
            singles.push_back(static_cast<gint>(high));
        else
            runs.push_back({span.low, high});
    }

    // One value for each structure: the runs first, then the singles.
    std::vector<GValue> values() const {
        // The caller owns the returned values. Copying a GValue copies only its bits, so each must
        // be released or handed over exactly once; transform_caps hands them to structures.
        std::vector<GValue> out;
        for (const auto &run : runs) {
            GValue v = G_VALUE_INIT;
            g_value_init(&v, GST_TYPE_INT_RANGE);
            gst_value_set_int_range(&v, static_cast<gint>(run.low), static_cast<gint>(run.high));
            out.push_back(v);
        }
        if (singles.empty())
            return out;
        std::vector<gint> sorted = singles;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        GValue v = G_VALUE_INIT;
        // A lone rate becomes a plain integer rather than a list of one.
        if (sorted.size() == 1) {
            g_value_init(&v, G_TYPE_INT);
            g_value_set_int(&v, sorted[0]);
        } else {
            g_value_init(&v, GST_TYPE_LIST);
            for (const gint rate : sorted) {
                GValue item = G_VALUE_INIT;
                g_value_init(&item, G_TYPE_INT);
                g_value_set_int(&item, rate);
                // The list takes over the item, so it must not be unset here.
                gst_value_list_append_and_take_value(&v, &item);
            }
        }
        out.push_back(v);
        return out;
    }
};

// Adds the rates on the other side for a rate value: a rate, a range or a
// list of them.
void add_partners(const GValue *rate, bool from_sink, uint32_t pcm_format, RateSet &set) {
    if (G_VALUE_HOLDS_INT(rate)) {
        const gint hz = g_value_get_int(rate);
        // A zero or negative rate has no partners, and a negative one would turn into a huge
        // number in the unsigned cast below.
        if (hz <= 0)
            return;
        const auto rate_hz = static_cast<uint32_t>(hz);
        for (const auto &span :
             from_sink ? host::output_rates_through_two_stages(rate_hz, pcm_format)
                       : host::input_rates_through_two_stages(rate_hz, pcm_format))
            set.add(span);
    } else if (GST_VALUE_HOLDS_INT_RANGE(rate)) {
        // A range holds many rates: whatever is within 50 times of it.
        const int64_t low = std::max<int64_t>(1, gst_value_get_int_range_min(rate));
        // The 64-bit arithmetic keeps high * 50 from overflowing before it is cut to G_MAXINT. The
        // lower end is rounded up: 8010 to 48000 gives 161 to 2400000. Direction and pcm_format
        // play no part for a range.
        const int64_t high = std::max<int64_t>(low, gst_value_get_int_range_max(rate));
        set.add({static_cast<uint32_t>((low + 49) / 50),
                 static_cast<uint32_t>(std::min<int64_t>(high * 50, G_MAXINT))});
    } else if (GST_VALUE_HOLDS_LIST(rate)) {
        // Each entry adds to the same set, so a list yields the union of its entries' partners.
        // Values of other types add nothing.
        for (guint i = 0; i < gst_value_list_get_size(rate); ++i)
            add_partners(gst_value_list_get_value(rate, i), from_sink, pcm_format, set);
    }
}

// Whether a structure's format field allows format.
bool allows_format(const GstStructure *s, const char *format) {
    GValue wanted = G_VALUE_INIT;
    g_value_init(&wanted, G_TYPE_STRING);
    g_value_set_string(&wanted, format);
    const GValue *field = gst_structure_get_value(s, "format");
    // The intersection test covers a single string as well as a list of strings, and a missing
    // field allows every format.
    const bool allows = !field || gst_value_can_intersect(field, &wanted);
    g_value_unset(&wanted);
    return allows;
}

} // namespace

// The arguments are not interchangeable: the input contributes its sample kind, the output only
// its bit width. A format outside the table on either side gives nullopt.
std::optional<uint32_t> library_format(GstAudioFormat in, GstAudioFormat out) {
    const SampleFormat *from = sample_format(in);
    const SampleFormat *to = sample_format(out);
    if (!from || !to)
        return std::nullopt;
    return host::choose_pcm_format(from->kind, host::sample_bits(to->kind));
}

// A single rate is returned however far it lies from the target, and a range gives the target
// moved to its nearer end if outside. A list is searched entry by entry, including ranges inside
// it; an empty one gives nullopt.
std::optional<gint> nearest_rate(const GValue *rate, gint target) {
    if (G_VALUE_HOLDS_INT(rate))
        return g_value_get_int(rate);
    if (GST_VALUE_HOLDS_INT_RANGE(rate))
        return std::clamp(target, gst_value_get_int_range_min(rate),
                          gst_value_get_int_range_max(rate));
    if (!GST_VALUE_HOLDS_LIST(rate))
        return std::nullopt;
    std::optional<gint> best;
    for (guint i = 0; i < gst_value_list_get_size(rate); ++i) {
        const auto candidate = nearest_rate(gst_value_list_get_value(rate, i), target);
        // The strict comparison keeps the earlier entry on a tie: for 46050, both 44100 and 48000
        // are 1950 away and the first listed wins. The differences are taken in 64 bits so that
        // they cannot overflow.
        if (candidate &&
            (!best || std::abs(int64_t{*candidate} - target) < std::abs(int64_t{*best} - target)))
            best = candidate;
    }
    return best;
}

// Given the caps of the pad that direction names, builds what the other pad may carry. caps and
// filter stay the caller's; the returned caps are a reference the caller must release.
GstCaps *transform_caps(GstPadDirection direction, GstCaps *caps, GstCaps *filter) {
    if (gst_caps_is_any(caps))
        return filter ? gst_caps_ref(filter) : gst_caps_new_any();
    const bool from_sink = direction == GST_PAD_SINK;
    GstCaps *result = gst_caps_new_empty();
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure *s = gst_caps_get_structure(caps, i);
        const GstCapsFeatures *features = gst_caps_get_features(caps, i);
        const std::vector<GstAudioFormat> given = formats_of(s);
        // One structure for each format on the other side, the same format
        // first, each with the rates of the first given format that has it
        // as a partner (all do).
        struct Pair {
            GstAudioFormat mine, other;
        };
        std::vector<Pair> chosen;
        // The first pass pairs each given format with itself, the second fills in the rest. F32
        // and S16 given in that order yield F32, S16, then S24_32, S32 and F64, the last three
        // paired with F32. Caps order expresses preference, so formats that need no change come
        // first.
        for (const bool same : {true, false})
            for (const GstAudioFormat f : given)
                for (const SampleFormat &o : sample_formats) {
                    const bool taken = std::any_of(chosen.begin(), chosen.end(),
                                                   [&](const Pair &p) { return p.other == o.gst; });
                    if ((o.gst == f) == same && !taken)
                        chosen.push_back({f, o.gst});
                }
        for (const Pair &pair : chosen) {
            const char *format = gst_audio_format_to_string(pair.other);
            // library_format wants the input format first, and which of the pair that is depends
            // on the direction.
            const uint32_t pcm_format = from_sink ? *library_format(pair.mine, pair.other)
                                                  : *library_format(pair.other, pair.mine);
            auto add = [&](GValue *rate) {
                // Copying the whole structure carries over its other fields, such as the channels;
                // only the format and the rate are replaced.
                GstStructure *t = gst_structure_copy(s);
                gst_structure_set(t, "format", G_TYPE_STRING, format, nullptr);
                if (rate)
                    gst_structure_take_value(t, "rate", rate);
                // The merge takes ownership of result, t and the features, which is why the
                // features are copied and result is assigned again. A structure already covered by
                // the result is not added twice.
                result = gst_caps_merge_structure_full(
                    result, t, features ? gst_caps_features_copy(features) : nullptr);
            };
            const GValue *rate = gst_structure_get_value(s, "rate");
            // No rate field means any rate, so the other side is left open too. When there is a
            // field but no partner rate, the loop below adds no structure for this pair.
            if (!rate) {
                add(nullptr);
                continue;
            }
            RateSet partners;
            add_partners(rate, from_sink, pcm_format, partners);
            for (GValue &value : partners.values())
                add(&value);
        }
    }
    if (filter) {
        // With the filter as first operand, the result follows the filter's order of preference.
        // The intersection is a new object, so the old result is released.
        GstCaps *within = gst_caps_intersect_full(filter, result, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(result);
        result = within;
    }
    return result;
}

// Takes over othercaps and returns fixed caps the caller owns; caps is only read, and only its
// first structure. othercaps must hold at least one structure.
GstCaps *fixate_caps(GstCaps *caps, GstCaps *othercaps) {
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    const char *format = gst_structure_get_string(s, "format");
    // If no structure allows the format of caps, the first one is used.
    guint pick = 0;
    for (guint i = 0; format && i < gst_caps_get_size(othercaps); ++i)
        if (allows_format(gst_caps_get_structure(othercaps, i), format)) {
            pick = i;
            break;
        }
    GstCaps *fixed = gst_caps_copy_nth(othercaps, pick);
    gst_caps_unref(othercaps);
    GstStructure *t = gst_caps_get_structure(fixed, 0);
    if (format)
        gst_structure_fixate_field_string(t, "format", format);
    gint rate = 0, channels = 0;
    // The rate is set before the general fixation so that the one closest to the other side is
    // chosen: for 44100, a list of 32000 and 48000 gives 48000.
    if (gst_structure_get_int(s, "rate", &rate))
        if (const GValue *rates = gst_structure_get_value(t, "rate"))
            if (const auto nearest = nearest_rate(rates, rate))
                gst_structure_set(t, "rate", G_TYPE_INT, *nearest, nullptr);
    if (gst_structure_get_int(s, "channels", &channels))
        gst_structure_fixate_field_nearest_int(t, "channels", channels);
    // Settles whatever fields are still open, and takes over fixed in doing so.
    return gst_caps_fixate(fixed);
}

} // namespace roduvivir_gst
