// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "metadata.h"

namespace convert {

// The buffer holds one int per channel, and the byte size passed to libsndfile is worked out from
// it, so channels must be the count of the opened file.
Metadata read_metadata(SNDFILE *file, int channels) {
    Metadata metadata;
    std::vector<int> map(static_cast<size_t>(channels));
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int))) == SF_TRUE)
        metadata.channel_map = map;
    // Tags that are unset or empty are left out, so strings holds only ids with text to write.
    for (int id = SF_STR_FIRST; id <= SF_STR_LAST; ++id)
        if (const char *text = sf_get_string(file, id); text != nullptr && *text != '\0')
            metadata.strings.emplace_back(id, text);
    return metadata;
}

void write_metadata(SNDFILE *file, const Metadata &metadata, int channels) {
    // A map whose length differs from the output's channel count is dropped: after a stereo to
    // mono mix, 2 entries do not fit 1 channel.
    if (metadata.channel_map.size() == static_cast<size_t>(channels)) {
        std::vector<int> map = metadata.channel_map;
        sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int)));
    }
    for (const auto &[id, text] : metadata.strings)
        sf_set_string(file, id, text.c_str());
}

} // namespace convert
