// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The element roduvivir32resample: a base transform that converts the
// sampling rate of raw interleaved audio through the library.
#pragma once

#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define RODUVIVIR32_TYPE_RESAMPLE (roduvivir32_resample_get_type())
G_DECLARE_FINAL_TYPE(Roduvivir32Resample, roduvivir32_resample, RODUVIVIR32, RESAMPLE,
                     GstBaseTransform)

GST_ELEMENT_REGISTER_DECLARE(roduvivir32resample);

G_END_DECLS
