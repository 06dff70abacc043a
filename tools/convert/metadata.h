// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// What a file holds besides its samples that the converter carries over:
// the speakers its channels feed (a WAV file's channel mask, as libsndfile
// maps it for every type) and its string tags (title, artist, album, ...).
#pragma once

#include <sndfile.h>

#include <string>
#include <utility>
#include <vector>

namespace convert {

struct Metadata {
    std::vector<int> channel_map; // an SF_CHANNEL_MAP_* per channel; empty when none
    std::vector<std::pair<int, std::string>> strings; // SF_STR_* and its text
};

// What libsndfile reads of it from an open file.
Metadata read_metadata(SNDFILE *file, int channels);

// Gives an output opened for writing, before its first samples, what of it
// its type holds; the rest is left out without a word (a type without tags
// or channel map takes none).
void write_metadata(SNDFILE *file, const Metadata &metadata, int channels);

} // namespace convert
