// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "riff_sizes.h"

namespace convert {

namespace {

// Doubles as the exclusive upper bound for a size that fits: a real size equal to it would read as
// unknown.
constexpr uint64_t unknown = 0xffffffff;

uint64_t sample_bytes(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 4;
    }
}

// Works from the highest byte down; the cast to unsigned char keeps a byte of 0x80 or more from
// being sign-extended over the others. The caller must make sure that four bytes exist at this
// offset.
uint32_t get_le32(const std::string &bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

void put_le32(std::string &bytes, size_t at, uint64_t value) {
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

} // namespace

// Walks the chunks from offset 12 and stops at the data chunk, so a fact chunk is only updated if
// it comes first. A header that does not start with RIFF and WAVE, such as RF64, is left
// unchanged.
void set_riff_sizes(std::string &header, std::optional<uint64_t> frames, const SF_INFO &info) {
    if (header.size() < 12 || header.compare(0, 4, "RIFF") != 0 ||
        header.compare(8, 4, "WAVE") != 0)
        return;
    const uint64_t data =
        frames ? *frames * static_cast<uint64_t>(info.channels) * sample_bytes(info.format)
               : unknown;
    for (size_t at = 12; at + 8 <= header.size();) {
        const uint64_t size = get_le32(header, at + 4);
        if (header.compare(at, 4, "data") == 0) {
            // The RIFF size leaves out the file's first 8 bytes but counts the pad byte after odd
            // data. With the data chunk at 36 and 3 mono 24-bit frames, data is 9 and riff is 36 +
            // 8 + 9 + 1 - 8 = 46.
            const uint64_t riff = at + 8 + data + (data & 1) - 8;
            // riff is always larger than data, so this one test covers both fields.
            const bool fits = frames && riff < unknown;
            put_le32(header, at + 4, fits ? data : unknown);
            put_le32(header, 4, fits ? riff : unknown);
            return;
        }
        if (header.compare(at, 4, "fact") == 0 && size >= 4 && at + 12 <= header.size() &&
            frames && *frames < unknown)
            put_le32(header, at + 8, *frames);
        // Chunks start at even offsets, so an odd size is followed by a pad byte that the size
        // does not count.
        at += 8 + size + (size & 1);
    }
}

} // namespace convert
