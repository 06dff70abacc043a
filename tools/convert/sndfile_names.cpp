#include "sndfile_names.h"

#include <algorithm>
#include <cctype>

namespace convert {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string format_name(int command, int format) {
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, command, &info, sizeof info) != 0 || info.name == nullptr)
        return "unknown";
    return info.name;
}

} // namespace

std::string format_description(int format) {
    return type_name(format) + ", " +
           format_name(SFC_GET_FORMAT_INFO, format & SF_FORMAT_SUBMASK);
}

std::string type_name(int format) {
    return format_name(SFC_GET_FORMAT_INFO, format & SF_FORMAT_TYPEMASK);
}

SF_INFO pcm_format_info(int major_format, int bits, uint32_t channels, uint32_t rate) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = static_cast<int>(channels);
    const int subformat =
        bits == 16 ? SF_FORMAT_PCM_16 : bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_32;
    info.format =
        major_format | subformat | (major_format == SF_FORMAT_RAW ? SF_ENDIAN_LITTLE : 0);
    return info;
}

int pcm_bits(int format) {
    const int subformat = format & SF_FORMAT_SUBMASK;
    return subformat == SF_FORMAT_PCM_16 ? 16 : subformat == SF_FORMAT_PCM_24 ? 24 : 32;
}

std::optional<int> major_format_for_type(const std::string &type) {
    std::string wanted = lower(type);
    if (wanted == "aif" || wanted == "aifc")
        wanted = "aiff";
    else if (wanted == "wave")
        wanted = "wav";
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    // The first entry with an extension wins: for "wav" that is Microsoft WAV.
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 &&
            info.extension != nullptr && wanted == info.extension)
            return info.format;
    }
    return std::nullopt;
}

std::string extension_of(const std::string &path) {
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

} // namespace convert
