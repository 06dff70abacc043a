// The kinds of input sample the converter distinguishes, by what they become
// in the library.
#pragma once

namespace convert {

enum class SampleKind {
    int16,   // 8- and 16-bit PCM and codecs that decode to 16 bits
    int24,   // 24-bit PCM
    int32,   // 32-bit PCM
    floating // float, double and lossy codecs: scaled to 32-bit and clamped
};

inline int sample_bits(SampleKind kind) {
    switch (kind) {
    case SampleKind::int16: return 16;
    case SampleKind::int24: return 24;
    default: return 32;
    }
}

inline const char *sample_name(SampleKind kind) {
    switch (kind) {
    case SampleKind::int16: return "16-bit";
    case SampleKind::int24: return "24-bit";
    case SampleKind::int32: return "32-bit";
    default: return "floating-point";
    }
}

} // namespace convert
