// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// libsndfile's names and codes for file types and sample encodings.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

#include "stored_sample.h"

namespace convert {

// "WAV (Microsoft), Signed 16 bit PCM" for a libsndfile format code.
std::string format_description(int format);

// "WAV (Microsoft)": the file type alone.
std::string type_name(int format);

// The format of samples stored so in the libsndfile major format
// (little-endian when headerless, as on the pipes).
SF_INFO format_info(int major_format, StoredSample sample, uint32_t channels, uint32_t rate);

// The stored sample of a format made by format_info.
StoredSample stored_sample(int format);

// A file type OUTPUT can have. The table of them is what -t and OUTPUT's
// extension accept and what --help lists.
struct OutputType {
    const char *name;    // as -t takes it and as the extension
    const char *aliases; // other spellings, "aif, aifc", or ""
    int major_format;    // libsndfile's
    // Whether it may go into a stream (a pipe, a device, standard output)
    // where libsndfile writes it without seeking; false where libsndfile
    // accepts the stream but writes a file no reader opens.
    bool streams;
};

// The type a name or file extension selects, case-insensitive. Throws a
// usage error for a name that is no output type, saying why where the type
// is one libsndfile knows (Ogg and MPEG are lossy, SD2 keeps its header in a
// separate file) and listing the types.
const OutputType &output_type(const std::string &name);

// The type of a libsndfile major format; nullptr if it is no output type.
const OutputType *output_type_of(int major_format);

// "wav (wave), flac, aiff (aif, aifc), ...": every type, in the table's
// order, as --help lists them.
std::string output_type_names();

// The extension of a path's last component, without the dot; empty if none.
std::string extension_of(const std::string &path);

} // namespace convert
