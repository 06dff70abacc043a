// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A conversion fed block by block, as the streaming front ends drive it.
// The output is cut to the aligned timeline (or, asked to, kept as the
// library gives it), the tail is drained at the end so that the stream comes
// out as long as the aligned conversion of all its input, and every glide is
// recorded where it starts so that the drained length follows it. Once the
// session is open nothing here allocates: the caller gives the output room,
// and output_room() and drain_room() say how much.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "converter.h"
#include "timing.h"

namespace host {

class StreamSession {
  public:
    // keep_lead: hand out the library's output as it comes, latency() frames
    // of leading zeros and filter delay first, and drain to that much beyond
    // the aligned length. Otherwise those frames are dropped and output frame
    // k falls at input time k / ratio, the library's own ratio (Timing).
    // Throws a failure if the library refuses the setup.
    StreamSession(const ConverterSetup &setup, bool keep_lead);

    // Every block gives all the output the library can give for it, so that
    // the output never trails the input by more than held_back() and the
    // frame pending (a live pipeline's latency). Mono and stereo do anyway;
    // 3 to 8 channels then go to the multichannel wrapper in pieces, which
    // gives other bytes than one wrapper call per block only where a glide
    // ends.
    void give_all_output() { all_output_ = true; }

    // Most output frames that converting in_frames more input frames gives.
    size_t output_room(size_t in_frames) const;
    // Converts in_frames frames (the setup's input layout) into out, which
    // holds output_room(in_frames) frames; returns the frames written.
    size_t process(const void *in, size_t in_frames, void *out);

    // Output frames that drain() needs room for.
    size_t drain_room() const;
    // Feeds silence until the output covers all the input since the start,
    // writes the rest into out, which holds drain_room() frames, and starts
    // afresh as reset() does. Returns the frames written.
    size_t drain(void *out);

    // Feeds frames that only fill the filter's history, before any process()
    // since the start: their output is dropped, so that the output starts at
    // the frame after them. scratch holds output_room(frames) frames.
    void lead_in(const void *in, size_t frames, void *scratch);

    // Glides to a new input rate (one that check_rate_pair accepts), from
    // where the filter reads now. Allocates: the glide's record and the
    // library's timing at the new rate, read from an instance opened at it.
    void set_input_rate(uint32_t rate);

    // A new stream on the same instances: the history cleared and the leading
    // zero frames due again; a glide under way continues, as in the library.
    void reset();
    // A new stream on instances opened afresh at the current input rate, so
    // that no glide carries over. Allocates nothing either.
    void restart();

    uint32_t in_rate() const { return in_rate_; }
    uint32_t out_rate() const { return converter_.setup().out_rate; }
    // Output frames before the one at input time 0, in the library's output:
    // the leading zero frames and the filter's delay of the path the stream
    // started on.
    uint32_t latency() const { return start_.lead(); }
    // Input frames the output trails the input by, on the path now running.
    uint32_t held_back() const { return held_back_frames(converter_.timing()); }
    // Input frames given since the start, lead-in included.
    uint64_t frames_in() const { return frames_in_; }
    const Converter &converter() const { return converter_; }

  private:
    struct Fed {
        size_t consumed = 0; // input frames
        size_t produced = 0; // the library's output frames
    };
    // Runs frames through the library into out until they are consumed or
    // room frames are written.
    Fed feed(const void *in, size_t frames, void *out, size_t room);
    size_t cut(void *out, uint64_t first, size_t frames);
    uint64_t skip_end() const;
    void start_afresh();

    Converter converter_;
    bool keep_lead_;
    bool all_output_ = false;
    uint32_t in_rate_;
    uint32_t slowest_in_ = 0; // since the start: the most output per input frame
    Timing start_;            // the library's timing at the start
    std::vector<GlidePoint> glides_; // since the start, on the input's time line
    uint64_t frames_in_ = 0;
    uint64_t lead_in_frames_ = 0;
    uint64_t raw_out_ = 0;               // the library's output frames since the start
    std::optional<uint64_t> skip_end_;   // raw frames before this index are dropped
    std::vector<unsigned char> silence_; // one block of input for the drain
};

} // namespace host
