// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// One conversion through the library: a single instance for mono and stereo
// (with its channel mapping), the multichannel wrapper for 3 to 8 channels,
// and for more, the channels in groups of 8 (the last holding the rest), each
// group converted as the wrapper converts those channels alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "roduvivir32.h"
#include "roduvivir32_instance.h"
#include "sample_kind.h"
#include "timing.h"

namespace host {

// The most channels the wrapper converts at once, and the most in all (as
// many as libsndfile holds), converted in groups of group_channels.
inline constexpr uint32_t group_channels = 8;
inline constexpr uint32_t max_channels = 1024;

// The library's format for an input kind and an output width: 16-bit input
// uses 16-bit output (0) unless the output is wider (1); 24-bit input is 2;
// 32-bit and floating input are 3.
uint32_t choose_pcm_format(SampleKind input, int output_bits);

size_t input_sample_bytes(uint32_t pcm_format);  // 2 or 4
size_t output_sample_bytes(uint32_t pcm_format); // 2 or 4

// Whether the library converts in_rate to out_rate: check_rate_pair without
// the message.
bool converts(uint32_t in_rate, uint32_t out_rate, uint32_t pcm_format);

// Throws a failure that says why the library cannot convert in_rate to
// out_rate: rates more than 50 times apart, or downsampling whose filter
// does not fit the history, named as such with the largest ratio that works.
// what names the rate in the message ("the input", "--glide 8000@1").
void check_rate_pair(uint32_t in_rate, uint32_t out_rate, uint32_t pcm_format,
                     const std::string &what);

// The library's paths, numbered as Zelvor_Path numbers them: the
// prototype tables' polyphase filter, the arbitrary-ratio filter, and at
// equal rates the linear interpolator (16-bit) or the copy (32-bit).
enum class PathKind {
    table = ZELVOR_PATH_TABLE,
    arbitrary = ZELVOR_PATH_ARBITRARY,
    interpolation = ZELVOR_PATH_INTERPOLATION,
    bypass = ZELVOR_PATH_BYPASS
};

struct PathInfo {
    PathKind kind = PathKind::table;
    uint32_t hist_need = 0;     // leading zero frames, and the filter's reach each side
    uint32_t tap_count = 0;     // table path: taps per side
    uint32_t phase_count = 0;   // table path: phases per input frame
    const char *prototype = ""; // table path: which prototype table
};

std::string describe(PathKind kind);

struct ConverterSetup {
    uint32_t in_rate = 0;
    uint32_t out_rate = 0;
    uint32_t in_channels = 0;  // 1 to max_channels
    uint32_t out_channels = 0; // 1 or 2, or in_channels for 3 or more
    uint32_t pcm_format = 0;

    // As many channels out as in, as the streaming front ends convert.
    static ConverterSetup keeping_channels(uint32_t in_rate, uint32_t out_rate, uint32_t channels,
                                           uint32_t pcm_format) {
        return {in_rate, out_rate, channels, channels, pcm_format};
    }
};

class Converter {
  public:
    explicit Converter(const ConverterSetup &setup); // throws a failure if the library refuses

    struct Step {
        size_t consumed = 0; // input frames
        size_t produced = 0; // output frames
    };
    // One Zelvor_Process (or wrapper) call; in_frames and out_frames must
    // keep the byte counts within 32 bits.
    Step process(const void *in, size_t in_frames, void *out, size_t out_frames);

    // Starts a glide to a new input rate, on every instance alike so that
    // the channels stay in step.
    void set_input_rate(uint32_t rate);

    // Clears the history of every instance and re-arms the leading zero
    // frames; a glide in progress continues.
    void reset();

    // Opens the instances afresh in their own working buffers, at in_rate:
    // a new stream, with no glide left over. Allocates nothing.
    void reopen(uint32_t in_rate);

    PathInfo path() const;
    // The library's own timing for the pair it converts now.
    Timing timing() const { return timing_of(first_instance()); }
    // Its timing for another input rate, just opened: what a glide to that
    // rate aims at and ends at. Throws a failure if the library refuses it.
    Timing timing_at(uint32_t in_rate) const;
    bool multichannel() const { return multi_; }
    // Whether a glide to a new input rate is under way.
    bool gliding() const { return first_instance().gliding != 0; }
    size_t instance_count() const;
    const ConverterSetup &setup() const { return setup_; }
    size_t in_frame_bytes() const {
        return input_sample_bytes(setup_.pcm_format) * setup_.in_channels;
    }
    size_t out_frame_bytes() const {
        return output_sample_bytes(setup_.pcm_format) * setup_.out_channels;
    }

    // How many input frames the filter's read position trails the input
    // consumed so far: the frames staged in the history beyond it.
    uint32_t position_lag() const;

  private:
    // Channels [first, first + count) of the stream, converted by one
    // instance (1 or 2 channels) or one wrapper.
    struct Group {
        uint32_t first = 0, count = 0;
        bool multi = false;
        std::vector<std::max_align_t> work;
        std::vector<std::max_align_t> scratch;
        void *handle = nullptr;
    };

    Zelvor_Param library_param(const Group &group) const;
    void open();
    Step process_group(Group &group, const void *in, size_t in_frames, void *out,
                       size_t out_frames);
    Step process_groups(const void *in, size_t in_frames, void *out, size_t out_frames);
    const Zelvor_Instance &first_instance() const;
    Zelvor_Instance *instance_at(size_t i) const;

    ConverterSetup setup_;
    bool multi_ = false;
    std::vector<Group> groups_;
    // Each group's channels, gathered from and spread back into the stream's
    // frames when there is more than one group.
    std::vector<unsigned char> group_in_, group_out_;
};

} // namespace host
