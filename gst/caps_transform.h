// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The caps the element offers: the sample formats and rates on one side
// that go with given caps on the other, only as far as the library converts,
// and how a choice among them is made.
#pragma once

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <cstdint>
#include <optional>

namespace roduvivir_gst {

// The library's pcm_format for a pair of the element's sample formats (S16,
// S24_32, S32, F32 and F64, native byte order): S16 to S16 is 0, S16 to any
// other is 1, S24_32 to any is 2, S32 and the floats to any are 3; none for
// a format the element does not take.
std::optional<uint32_t> library_format(GstAudioFormat in, GstAudioFormat out);

// The caps on the other pad for caps on the pad of direction; the result is
// intersected with filter when one is given. Fixed rates get exactly the
// partner rates the library converts, ranges of rates the 50-times reach.
GstCaps *transform_caps(GstPadDirection direction, GstCaps *caps, GstCaps *filter);

// The rate a rate value (a rate, a range or a list of them) holds nearest to
// target; target itself where it holds it.
std::optional<gint> nearest_rate(const GValue *rate, gint target);

// Fixes othercaps for caps on the other pad: the same format where it is
// offered, else the first; the rate and channel count nearest to caps'.
GstCaps *fixate_caps(GstCaps *caps, GstCaps *othercaps);

} // namespace roduvivir_gst
