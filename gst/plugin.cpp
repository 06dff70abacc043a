// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The plugin roduvivir32, which holds the element roduvivir32resample.
#include <gst/gst.h>

#include "resample_element.h"

#ifndef PACKAGE
// GStreamer loads the plugin through GST_PLUGIN_DEFINE, whose plugin_init registers the element;
// that macro expands PACKAGE, so a build that sets none gets it here.
#define PACKAGE "roduvivir32"
#endif

namespace {

gboolean plugin_init(GstPlugin *plugin) {
    return GST_ELEMENT_REGISTER(roduvivir32resample, plugin);
}

} // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, roduvivir32,
                  "Bit-exact fixed-point sample-rate conversion", plugin_init, RODUVIVIR32_VERSION,
                  "BSD", "roduvivir32", RODUVIVIR_GST_ORIGIN)
