// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// How much audio a file type's header can describe. Past that, libsndfile
// writes wrapped sizes and exits as if all were well, so the converter
// writes WAV as RF64 there and refuses, or stops with the reason, for the
// other types.
#pragma once

#include <cstdint>
#include <string>

namespace convert {

struct TypeLimit {
    uint64_t bytes = UINT64_MAX;  // audio data bytes
    uint64_t frames = UINT64_MAX; // frames

    bool holds(uint64_t frame_count, uint64_t frame_bytes) const {
        return frame_count <= frames && frame_count <= bytes / frame_bytes;
    }
    bool limited() const { return bytes != UINT64_MAX || frames != UINT64_MAX; }
    // "4 GiB of audio" or "2097151 frames".
    std::string text() const;
};

// The limit of a libsndfile major format (none for the 64-bit types).
TypeLimit type_limit(int major_format);

} // namespace convert
