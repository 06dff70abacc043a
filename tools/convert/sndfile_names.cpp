// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "sndfile_names.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "error.h"

namespace convert {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, which a plain char can hold.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Asks libsndfile for the name of a type or subtype code. No open file is needed, hence the null
// handle; sf_command returns 0 when it knows the code, and otherwise the result is "unknown".
std::string format_name(int command, int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, command, &info, sizeof info) != 0 || info.name == nullptr)
        return "unknown";
    return info.name;
}

// The types libsndfile writes as PCM through the temporary file that is
// renamed into place: the common ones first, then the rest by name. Types
// left out hold only lossy or special codecs (Ogg, MPEG, WVE's A-law, XI's
// DPCM), or cannot be written that way (SD2).
constexpr OutputType types[] = {
    {"wav", "wave", SF_FORMAT_WAV, true},
    {"flac", "", SF_FORMAT_FLAC, true},
    {"aiff", "aif, aifc", SF_FORMAT_AIFF, true},
    {"caf", "", SF_FORMAT_CAF, true},
    {"w64", "", SF_FORMAT_W64, true},
    {"rf64", "", SF_FORMAT_RF64, true},
    {"au", "", SF_FORMAT_AU, true},
    {"raw", "", SF_FORMAT_RAW, true},
    {"avr", "", SF_FORMAT_AVR, true},
    {"htk", "", SF_FORMAT_HTK, true},
    {"iff", "", SF_FORMAT_SVX, true},
    {"mat", "", SF_FORMAT_MAT4, true},
    {"mpc", "", SF_FORMAT_MPC2K, true},
    {"paf", "", SF_FORMAT_PAF, true},
    {"pvf", "", SF_FORMAT_PVF, true},
    {"sds", "", SF_FORMAT_SDS, false}, // its sample count is only written by seeking back
    {"sf", "", SF_FORMAT_IRCAM, true},
    {"voc", "", SF_FORMAT_VOC, true},
};

// Names of types libsndfile knows that the converter does not write, with
// the reason.
struct RefusedType {
    // Lower-case and separated by ", " exactly, since names_contain compares them with a name that
    // output_type has already lowered.
    const char *names;
    // Goes into the middle of output_type's message, before "; the types are", so it has no full
    // stop.
    const char *reason;
};

constexpr RefusedType refused_types[] = {
    {"ogg, oga, opus", "Ogg holds lossy codecs (Vorbis, Opus) and the converter writes PCM"},
    {"mp3, mp2, m1a, mpeg", "MPEG audio is a lossy codec and the converter writes PCM"},
    {"sd2", "Sound Designer II keeps part of its header in a separate resource file, which "
            "libsndfile cannot write through the temporary file that is renamed into place"},
};

// Whether a list such as "aif, aifc" holds the name.
bool names_contain(std::string_view names, std::string_view wanted) {
    // An empty list never enters the loop, so an empty name does not match a type that has no
    // aliases.
    for (size_t start = 0; start < names.size();) {
        // find gives npos at the last name, which min turns into the end of the list. For "aif,
        // aifc" the names span 0 to 3 and 5 to 9; start then becomes 11 and the loop ends.
        const size_t end = std::min(names.find(", ", start), names.size());
        if (names.substr(start, end - start) == wanted)
            return true;
        start = end + 2;
    }
    return false;
}

} // namespace

std::string format_description(int format) {
    return type_name(format) + ", " +
           format_name(SFC_GET_FORMAT_INFO, format & SF_FORMAT_SUBMASK);
}

std::string type_name(int format) {
    return format_name(SFC_GET_FORMAT_INFO, format & SF_FORMAT_TYPEMASK);
}

// Integer samples of any width other than 16 or 24 become 32-bit PCM, and floats of any width
// other than 64 become 32-bit float. Only headerless output gets an explicit byte order; for the
// other types libsndfile uses the file type's default.
SF_INFO format_info(int major_format, StoredSample sample, uint32_t channels, uint32_t rate) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    const int subformat = sample.encoding == Encoding::floating
                              ? (sample.bits == 64 ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT)
                          : sample.bits == 16 ? SF_FORMAT_PCM_16
                          : sample.bits == 24 ? SF_FORMAT_PCM_24
                                              : SF_FORMAT_PCM_32;
    info.format =
        major_format | subformat | (major_format == SF_FORMAT_RAW ? SF_ENDIAN_LITTLE : 0);
    return info;
}

// Undoes format_info's choice of subformat. The default stands for 32-bit PCM, but it also catches
// every encoding format_info does not produce, so the result means nothing for an arbitrary input
// file's format.
StoredSample stored_sample(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: return {16, Encoding::signed_int};
    case SF_FORMAT_PCM_24: return {24, Encoding::signed_int};
    case SF_FORMAT_FLOAT: return {32, Encoding::floating};
    case SF_FORMAT_DOUBLE: return {64, Encoding::floating};
    default: return {32, Encoding::signed_int};
    }
}

// Looks through the writable types first, then the refused ones, so that a known but unwritable
// type gets its own reason. The messages quote the name as the user typed it, not the lowered
// copy. The reference returned points into the constant table and stays valid for the whole run.
const OutputType &output_type(const std::string &name) {
    const std::string wanted = lower(name);
    for (const OutputType &type : types)
        if (wanted == type.name || names_contain(type.aliases, wanted))
            return type;
    for (const RefusedType &refused : refused_types)
        if (names_contain(refused.names, wanted))
            throw usage_error("cannot write file type '" + name + "': " + refused.reason +
                              "; the types are " + output_type_names());
    throw usage_error("unknown output file type '" + name + "'; the types are " +
                      output_type_names());
}

// The mask lets a caller pass a complete format code, with subformat and byte order bits, as well
// as a bare major format.
const OutputType *output_type_of(int major_format) {
    for (const OutputType &type : types)
        if (type.major_format == (major_format & SF_FORMAT_TYPEMASK))
            return &type;
    return nullptr;
}

std::string output_type_names() {
    std::string list;
    for (const OutputType &type : types) {
        list += list.empty() ? "" : ", ";
        list += type.name;
        // Aliases are dereferenced here, so a table entry without any must hold "" and not a null
        // pointer.
        if (*type.aliases != '\0')
            list += std::string(" (") + type.aliases + ")";
    }
    return list;
}

// The directory part is cut off first, so a dot in it does not count: "a.b/out" has no extension.
// Only the last dot matters, so "x.tar.gz" gives "gz".
std::string extension_of(const std::string &path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A leading dot marks a hidden file, not an extension, so ".wav" gives an empty string. A name
    // that ends in a dot gives one too, through the substr below.
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

} // namespace convert
