// libsndfile's names and codes for file types and sample encodings.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>

namespace convert {

// "WAV (Microsoft), Signed 16 bit PCM" for a libsndfile format code.
std::string format_description(int format);

// "WAV (Microsoft)": the file type alone.
std::string type_name(int format);

// The format of PCM at 16, 24 or 32 bits in the libsndfile major format
// (little-endian when headerless, as on the pipes).
SF_INFO pcm_format_info(int major_format, int bits, uint32_t channels, uint32_t rate);

// The width of a format made by pcm_format_info.
int pcm_bits(int format);

// The libsndfile major format for a type name or file extension (wav, flac,
// aiff, aif, caf, w64, rf64, au, raw, ...), case-insensitive.
std::optional<int> major_format_for_type(const std::string &type);

// The extension of a path's last component, without the dot; empty if none.
std::string extension_of(const std::string &path);

} // namespace convert
