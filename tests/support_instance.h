// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A working buffer for one instance as a careful caller would hand it over:
// the size Zelvor_GetBufferSize reports, 8-byte aligned, every byte
// pattern-filled and guarded on both sides, so tests can see exactly which
// bytes a call wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "roduvivir32.h"

namespace support {

inline constexpr unsigned char kPattern = 0xA5;

inline Zelvor_Param make_param(uint32_t in_rate, uint32_t out_rate, uint32_t in_channels = 1,
                               uint32_t out_channels = 1, uint32_t pcm_format = 0) {
    return Zelvor_Param{in_rate, in_channels, out_rate, out_channels, pcm_format};
}

inline uint32_t reported_size(const Zelvor_Param &param) {
    uint32_t size = 0, scratch = 0;
    Zelvor_GetBufferSize(&size, &scratch, &param);
    return size;
}

class GuardedBuffer {
public:
    static constexpr std::size_t kGuard = 64;  // a multiple of 8 keeps data() aligned

    explicit GuardedBuffer(std::size_t bytes, unsigned char fill = kPattern)
        : storage_((bytes + 2 * kGuard + 7) / 8), size_(bytes) {
        std::memset(storage_.data(), kPattern, storage_.size() * 8);
        std::memset(data(), fill, size_);
    }

    unsigned char *data() { return bytes() + kGuard; }
    const unsigned char *data() const { return bytes() + kGuard; }
    std::size_t size() const { return size_; }

    // True when no byte outside [data(), data() + size()) was written.
    bool guards_intact() const {
        const std::size_t total = storage_.size() * 8;
        for (std::size_t i = 0; i < total; ++i) {
            if ((i < kGuard || i >= kGuard + size_) && bytes()[i] != kPattern) return false;
        }
        return true;
    }

    std::vector<unsigned char> snapshot() const { return {data(), data() + size_}; }

private:
    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(storage_.data()); }
    const unsigned char *bytes() const {
        return reinterpret_cast<const unsigned char *>(storage_.data());
    }

    std::vector<uint64_t> storage_;
    std::size_t size_;
};

// An instance opened in a guarded buffer of exactly the reported size.
struct OpenedInstance {
    explicit OpenedInstance(const Zelvor_Param &p, unsigned char fill = kPattern)
        : param(p), buffer(reported_size(p), fill) {
        status = Zelvor_Open(&handle, buffer.data(), &param);
    }

    Zelvor_Instance *inst() { return static_cast<Zelvor_Instance *>(handle); }
    unsigned char *history() { return static_cast<unsigned char *>(inst()->history); }

    Zelvor_Param param;
    GuardedBuffer buffer;
    void *handle = nullptr;
    int32_t status = -1;
};

}  // namespace support
