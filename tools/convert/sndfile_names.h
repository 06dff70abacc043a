// libsndfile's names for file types and sample encodings.
#pragma once

#include <optional>
#include <string>

namespace convert {

// "WAV (Microsoft), Signed 16 bit PCM" for a libsndfile format code.
std::string format_description(int format);

// The libsndfile major format for a type name or file extension (wav, flac,
// aiff, aif, caf, w64, rf64, au, raw, ...), case-insensitive.
std::optional<int> major_format_for_type(const std::string &type);

// The extension of a path's last component, without the dot; empty if none.
std::string extension_of(const std::string &path);

} // namespace convert
