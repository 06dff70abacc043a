// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "type_limits.h"

#include <sndfile.h>

namespace convert {

namespace {

// A 32-bit size field counts the header's chunks too: this leaves them room.
constexpr uint64_t u32_size_bytes = UINT32_MAX - 4095;

} // namespace

std::string TypeLimit::text() const {
    if (bytes != UINT64_MAX)
        return "4 GiB of audio";
    return std::to_string(frames) + " frames";
}

TypeLimit type_limit(int major_format) {
    switch (major_format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:   // RIFF and data chunk sizes
    case SF_FORMAT_AIFF:  // FORM and SSND chunk sizes
    case SF_FORMAT_AU:    // data size
    case SF_FORMAT_SVX:   // FORM and BODY chunk sizes
    case SF_FORMAT_MPC2K: // data size
        return {u32_size_bytes, UINT64_MAX};
    case SF_FORMAT_AVR: return {UINT64_MAX, UINT32_MAX};  // frame count
    case SF_FORMAT_HTK:                                    // signed frame count
    case SF_FORMAT_MAT4: return {UINT64_MAX, INT32_MAX};   // signed row count
    case SF_FORMAT_SDS: return {UINT64_MAX, (1u << 21) - 1}; // three 7-bit bytes
    default: return {};
    }
}

} // namespace convert
