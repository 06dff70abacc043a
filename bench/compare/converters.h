// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The converters under comparison, behind one streaming interface with
// interleaved input and output of one sample width: this library
// (pcm_format 0 for 16-bit samples, 3 for 32-bit samples) and the peers at
// their documented settings for the named qualities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace roduvivir_compare {

// Input frames per call everywhere: what a streaming caller hands over.
inline constexpr size_t kBlockFrames = 1024;

// Sample width of a converter's input and output: int16_t or int32_t.
enum class Width { S16, S32 };

inline size_t sample_bytes(Width w) { return w == Width::S16 ? 2 : 4; }
inline const char *width_label(Width w) { return w == Width::S16 ? "16-bit" : "32-bit"; }

class Converter {
public:
    virtual ~Converter() = default;
    // Consumes all `frames` input frames and writes at most `room` output
    // frames, both of the width the converter was opened for; returns the
    // frames written, or -1 when the converter stops taking input although
    // room is left.
    long process(const void *in, size_t frames, void *out, size_t room);
    // Heap bytes the instance's library allocated, and had not freed, from
    // just before its creation to the end of its first block (usable sizes,
    // without allocator headers). For this library that is the working buffer.
    size_t state_bytes() const { return state_bytes_; }

protected:
    // Called by each open() just before it creates the instance.
    void start_metering();

private:
    virtual long convert(const void *in, size_t frames, void *out, size_t room) = 0;
    int64_t heap_at_open_ = 0;
    bool metered_ = false;
    size_t state_bytes_ = 0;
};

struct ConverterKind {
    const char *name;       // short label in the tables, e.g. "speex q3"
    const char *setting;    // how it is configured for 16-bit samples, for the report
    const char *setting32;  // the same for 32-bit samples
    std::unique_ptr<Converter> (*open)(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                                       Width width);
};

// This library first, then the peers.
std::span<const ConverterKind> converter_kinds();

// Output room that always suffices for one call of `frames` input frames.
size_t room_for(size_t frames, uint32_t in_rate, uint32_t out_rate);

// Versions of the libraries, as they report them.
const char *samplerate_version();
const char *soxr_version_string();

}  // namespace roduvivir_compare
