// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// The WebAssembly module's C exports: the one-shot conversion and the
// streaming converter of the host layer (host/one_shot.h over the
// command-line converter's pipeline, host/stream.h), behind plain C
// functions that JavaScript calls. A failure never crosses into JavaScript as
// a C++ exception: each export catches it, keeps its message and returns a
// failure value; the JavaScript wrapper raises it (a RangeError for the
// refusals).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "host/converter.h"
#include "host/failure.h"
#include "host/one_shot.h"
#include "host/sample_types.h"
#include "host/setup_checks.h"
#include "host/stream.h"

// A stream with the staging buffer its blocks are copied into, kept from
// call to call so that a stream of like blocks allocates nothing after the
// first.
struct Converter {
    host::Stream stream;
    std::vector<int32_t> input;
};

namespace {

// Sample types, as the wrapper names its typed arrays.
enum SampleType : int32_t { int16_samples = 0, int32_samples = 1, float32_samples = 2 };

// The last failure: what JavaScript reads after a call reports one. Only
// the glue keeps state; the library's instances live in their converters.
std::string last_error;
bool last_error_is_range = true;

// Runs f, turning a failure into -1 and its message. The refusals (bad
// setups, rates out of reach, NaN samples) are range errors; anything else
// (memory, an internal fault) is not.
template <typename F> int32_t guarded(F &&f) {
    try {
        return f();
    } catch (const std::invalid_argument &error) {
        last_error = error.what();
        last_error_is_range = true;
    } catch (const host::Failure &error) {
        last_error = error.what();
        last_error_is_range = true;
    } catch (const std::bad_alloc &) {
        // Memory is a range like any other: RangeError, as for the input
        // and output rooms that the JavaScript side allocates.
        last_error = "not enough memory for the conversion";
        last_error_is_range = true;
    } catch (const std::length_error &) {
        last_error = "not enough memory for the conversion";
        last_error_is_range = true;
    } catch (const std::exception &error) {
        last_error = error.what();
        last_error_is_range = false;
    }
    return -1;
}

template <typename T> struct Tag {
    using type = T;
};

template <typename F> decltype(auto) with_type(int32_t type, F &&f) {
    switch (type) {
    case int16_samples: return f(Tag<int16_t>{});
    case int32_samples: return f(Tag<int32_t>{});
    default: return f(Tag<float>{});
    }
}

// 16-bit output comes only from 16-bit input: wider input converts to 32-bit
// samples, which are never narrowed here.
template <typename In, typename Out>
inline constexpr bool one_shot_pair = !std::is_same_v<Out, int16_t> || std::is_same_v<In, int16_t>;

// A JavaScript number as a whole number for the checks, which refuse
// anything this large.
int64_t whole(double x) {
    return x < -1e18 ? int64_t{-1000000000000000000} : x > 1e18 ? int64_t{1000000000000000000}
                                                              : static_cast<int64_t>(x);
}

void check_setup(uint32_t in_rate, uint32_t out_rate, double channels, double pcm_format) {
    host::check_channels(whole(channels));
    host::check_format(whole(pcm_format));
    host::check_two_stage_setup(in_rate, out_rate, static_cast<uint32_t>(channels),
                                static_cast<uint32_t>(pcm_format));
}

} // namespace

extern "C" {

const char *rv_last_error() { return last_error.c_str(); }
int32_t rv_last_error_is_range() { return last_error_is_range ? 1 : 0; }

// The library's format for a one-shot conversion from in_type to out_type,
// or -1 when there is none (16-bit output from wider input).
int32_t rv_one_shot_format(int32_t in_type, int32_t out_type) {
    return with_type(in_type, [&](auto in_tag) {
        using In = typename decltype(in_tag)::type;
        return with_type(out_type, [&](auto out_tag) {
            using Out = typename decltype(out_tag)::type;
            if constexpr (one_shot_pair<In, Out>)
                return static_cast<int32_t>(host::one_shot_format<In, Out>());
            else
                return int32_t{-1};
        });
    });
}

// Checks a setup (channels and format as JavaScript gives them, whole
// numbers); 0, or -1 with the reason.
int32_t rv_check_setup(uint32_t in_rate, uint32_t out_rate, double channels, double pcm_format) {
    return guarded([&] {
        check_setup(in_rate, out_rate, channels, pcm_format);
        return 0;
    });
}

// Output frames of a one-shot conversion, as a double (exact up to 2^53).
double rv_resampled_frames(double frames, uint32_t in_rate, uint32_t out_rate) {
    return static_cast<double>(
        host::resampled_frames(static_cast<uint64_t>(frames), in_rate, out_rate));
}

// Converts frames frames of in (in_type) into rv_resampled_frames frames of
// out (out_type); the setup must have passed rv_check_setup for
// rv_one_shot_format. 0, or -1 with the reason.
int32_t rv_resample(int32_t in_type, int32_t out_type, const void *in, uint32_t frames,
                    uint32_t channels, uint32_t in_rate, uint32_t out_rate, void *out) {
    return guarded([&] {
        with_type(in_type, [&](auto in_tag) {
            using In = typename decltype(in_tag)::type;
            with_type(out_type, [&](auto out_tag) {
                using Out = typename decltype(out_tag)::type;
                if constexpr (one_shot_pair<In, Out>)
                    host::resample(static_cast<const In *>(in), frames, channels, in_rate, out_rate,
                                   static_cast<Out *>(out));
                else
                    throw std::invalid_argument("16-bit output needs 16-bit input");
            });
        });
        return 0;
    });
}

// ---- Streaming -------------------------------------------------------------

// A converter (channels and format as for rv_check_setup), or null with the
// reason.
Converter *rv_converter_open(uint32_t in_rate, uint32_t out_rate, double channels,
                             double pcm_format) {
    Converter *converter = nullptr;
    guarded([&] {
        check_setup(in_rate, out_rate, channels, pcm_format);
        converter = new Converter{host::Stream(in_rate, out_rate, static_cast<uint32_t>(channels),
                                               static_cast<uint32_t>(pcm_format)),
                                  {}};
        return 0;
    });
    return converter;
}

void rv_converter_free(Converter *converter) { delete converter; }

// Room for a block of samples samples (4 bytes each, whatever the type), or
// null when memory runs out.
void *rv_converter_input(Converter *converter, uint32_t samples) {
    void *room = nullptr;
    guarded([&] {
        if (converter->input.size() < samples || converter->input.empty())
            converter->input.resize(std::max<size_t>(samples, 1));
        room = converter->input.data();
        return 0;
    });
    return room;
}

// Converts the frames frames staged in rv_converter_input's room (int16 or
// int32 samples of the format, or float32 for format 3, scaled there in
// place). Returns the output frames, which lie at rv_converter_output (as
// float32 after a float32 block), or -1 with the reason.
int32_t rv_converter_process(Converter *converter, uint32_t frames, int32_t in_type) {
    return guarded([&] {
        host::Stream &stream = converter->stream;
        void *in = converter->input.data();
        const size_t count = size_t{frames} * stream.channels();
        if (in_type == int32_samples && stream.pcm_format() == ZELVOR_PCM_S24_IN_32)
            host::check_24_bit_values(static_cast<const int32_t *>(in), count);
        if (in_type == float32_samples) {
            host::check_no_nan(static_cast<const float *>(in), count, stream.channels(),
                               "the block");
            // Each float becomes the 32-bit sample it scales to, in its own place.
            auto *samples = static_cast<unsigned char *>(in);
            for (size_t i = 0; i < count; ++i) {
                float x;
                std::memcpy(&x, samples + 4 * i, 4);
                const int32_t s = host::Sample<float>::to_library(x);
                std::memcpy(samples + 4 * i, &s, 4);
            }
        }
        stream.process_raw(in, frames);
        return static_cast<int32_t>(stream.output_frames());
    });
}

// Drains the tail as process does and starts afresh; the same results.
int32_t rv_converter_flush(Converter *converter) {
    return guarded([&] {
        host::Stream &stream = converter->stream;
        stream.flush_raw();
        return static_cast<int32_t>(stream.output_frames());
    });
}

// The last call's output, turned into float32 in place when as_float.
void *rv_converter_output(Converter *converter, int32_t as_float) {
    std::vector<unsigned char> &raw = converter->stream.output();
    if (as_float != 0) {
        for (size_t at = 0; at + 4 <= raw.size(); at += 4) {
            int32_t s;
            std::memcpy(&s, raw.data() + at, 4);
            const float x = host::Sample<float>::from_full_scale(s);
            std::memcpy(raw.data() + at, &x, 4);
        }
    }
    return raw.data();
}

int32_t rv_converter_set_input_rate(Converter *converter, uint32_t rate) {
    return guarded([&] {
        host::Stream &stream = converter->stream;
        host::check_input_rate(rate, stream.out_rate(), stream.pcm_format());
        stream.set_input_rate(rate);
        return 0;
    });
}

void rv_converter_reset(Converter *converter) { converter->stream.reset(); }

uint32_t rv_converter_latency(Converter *converter) { return converter->stream.latency(); }
uint32_t rv_converter_in_rate(Converter *converter) { return converter->stream.in_rate(); }

// The path: 0 table, 1 arbitrary, 2 interpolation, 3 bypass; and its sizes.
int32_t rv_converter_path(Converter *converter) {
    return static_cast<int32_t>(converter->stream.path().kind);
}
uint32_t rv_converter_tap_count(Converter *converter) {
    return converter->stream.path().tap_count;
}
uint32_t rv_converter_phase_count(Converter *converter) {
    return converter->stream.path().phase_count;
}
uint32_t rv_converter_hist_need(Converter *converter) {
    return converter->stream.path().hist_need;
}

} // extern "C"
