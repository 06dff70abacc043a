// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "report.h"

#include <string>

namespace convert {

namespace {

// The division is done in double, so short spans keep their fraction: 441 frames at 44100 Hz give
// "10.00 ms".
std::string milliseconds_text(uint64_t frames, uint32_t rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", 1000.0 * static_cast<double>(frames) / rate);
    return text;
}

// "1 channel", "2 channels".
std::string count_text(uint64_t n, const char *noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Describes how the channels are spread over library instances. pcm_format indexes the table of
// texts directly, so it must be 0 to 3 and the table must stay in that order.
std::string library_layout(const host::Converter &converter) {
    const host::ConverterSetup &s = converter.setup();
    static const char *const formats[] = {"16-bit in, 16-bit out", "16-bit in, 32-bit out",
                                          "24-bit in, 32-bit out", "32-bit in, 32-bit out"};
    std::string text =
        "pcm_format " + std::to_string(s.pcm_format) + " (" + formats[s.pcm_format] + "), ";
    // Tested before multichannel(), because that branch counts stereo pairs over all the channels
    // and would not show the split into groups.
    if (s.in_channels > host::group_channels) {
        // Rounds up, so a last group that is only partly filled still counts: one channel more
        // than group_channels gives 2 groups.
        const uint32_t groups = (s.in_channels + host::group_channels - 1) / host::group_channels;
        text += std::to_string(groups) + " groups of at most " +
                std::to_string(host::group_channels) + " channels, each through the multichannel "
                "wrapper (" + std::to_string(converter.instance_count()) + " instances)";
    } else if (converter.multichannel()) {
        // An odd channel is left over from the pairs and gets the mono instance: 5 channels read
        // as 2 stereo instances and one mono instance.
        const uint32_t pairs = s.in_channels / 2;
        text += "multichannel wrapper: " + std::to_string(pairs) + " stereo instance" +
                (pairs == 1 ? "" : "s") + (s.in_channels % 2 != 0 ? " and one mono instance" : "");
    } else {
        text += std::string("one instance, ") + (s.in_channels == 2 ? "stereo" : "mono") + " in, " +
                (s.out_channels == 2 ? "stereo" : "mono") + " out";
    }
    return text;
}

// "0.91784544 output frames per input frame, +13.19 ppm from 44056/48000
// (input step 35701/32768 frames)".
std::string ratio_text(const host::Timing &timing, const host::PathInfo &path) {
    char text[160];
    const double ppm = timing.offset_ppm();
    // Only an offset of exactly zero is called exact; a tiny one that rounds to +0.00 ppm still
    // takes the other wording.
    if (ppm == 0.0)
        std::snprintf(text, sizeof text, "%.8f output frames per input frame, exactly %u/%u",
                      timing.ratio(), timing.out_rate, timing.in_rate);
    else
        std::snprintf(text, sizeof text,
                      "%.8f output frames per input frame, %+.2f ppm from %u/%u", timing.ratio(),
                      ppm, timing.out_rate, timing.in_rate);
    std::string result = text;
    // The step is input frames per output frame, the inverse of the ratio printed before it: in
    // the example above, 32768/35701 = 0.91784544.
    if (path.kind == host::PathKind::arbitrary)
        result += " (input step " + std::to_string(timing.step.input) + "/" +
                  std::to_string(timing.step.output) + " frames)";
    return result;
}

} // namespace

std::string seconds_text(uint64_t frames, uint32_t rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(frames) / rate);
    return text;
}

// Prints the summary of a finished conversion: the setup comes from the converter, the filter's
// data from path, and the counts and timing from result.
void print_report(std::FILE *out, const JobSummary &job, const host::Converter &converter,
                  const host::PathInfo &path, const host::PipelineResult &result) {
    const host::ConverterSetup &s = converter.setup();
    std::fprintf(out, "roduvivir32-convert: %s -> %s\n", job.input.c_str(), job.output.c_str());
    // A nonzero job.input_rate replaces both the rate and the frame count. The two must change
    // together, or the duration is wrong: 88200 frames last 2 s at 44100 Hz but 1.838 s at 48000
    // Hz.
    const uint32_t in_rate = job.input_rate != 0 ? job.input_rate : s.in_rate;
    const uint64_t in_frames = job.input_rate != 0 ? job.input_frames : result.frames_in;
    std::fprintf(out, "  input:   %s; %u Hz, %s, %s (%s)\n", job.input_format.c_str(), in_rate,
                 count_text(s.in_channels, "channel").c_str(),
                 count_text(in_frames, "frame").c_str(), seconds_text(in_frames, in_rate).c_str());
    std::fprintf(out, "  output:  %s; %u Hz, %s, %s (%s)\n", job.output_format.c_str(), s.out_rate,
                 count_text(s.out_channels, "channel").c_str(),
                 count_text(result.frames_out, "frame").c_str(),
                 seconds_text(result.frames_out, s.out_rate).c_str());
    std::fprintf(out, "  library: %s\n", library_layout(converter).c_str());
    // The table's sizes are printed only for the table kind and the reach only for the arbitrary
    // kind; any other kind shows just its description.
    std::string filter = host::describe(path.kind);
    if (path.kind == host::PathKind::table)
        filter += ", " + std::string(path.prototype) + ", " + std::to_string(path.phase_count) +
                  " phases, " + std::to_string(path.tap_count) + " taps each side";
    else if (path.kind == host::PathKind::arbitrary)
        filter += ", reaching " + std::to_string(path.hist_need) + " input frames each side";
    std::fprintf(out, "  filter:  %s\n", filter.c_str());
    std::fprintf(out, "  ratio:   %s\n", ratio_text(result.timing, path).c_str());
    // The leading zeros are output frames, hence the output rate: 480 of them at 48000 Hz are
    // 10.00 ms. This line is left open, and both branches below must end it with a newline.
    std::fprintf(out, "  latency: %s (%s) plus the filter's delay; ",
                 count_text(path.hist_need, "leading zero frame").c_str(),
                 milliseconds_text(path.hist_need, s.out_rate).c_str());
    if (job.raw)
        std::fprintf(out, "kept (--raw), tail not drained\n");
    else
        std::fprintf(out, "removed %s, drained the tail with %s of silence\n",
                     count_text(result.lead_removed, "output frame").c_str(),
                     count_text(result.silence_fed, "input frame").c_str());
    if (job.nominal) {
        // A trim rate of 0 means there is no second rate to switch to, so no bound or count of
        // changes is shown.
        if (job.nominal->trim_rate() == 0)
            std::fprintf(out, "  timeline: nominal already: the library's ratio is exact\n");
        else
            std::fprintf(out,
                         "  timeline: within %g ms of nominal: %s between %u Hz and %u Hz "
                         "(a 20 ms glide each)\n",
                         job.nominal->bound_ms(),
                         count_text(result.trims, "input-rate change").c_str(), s.in_rate,
                         job.nominal->trim_rate());
    }
    for (const auto &glide : job.glides)
        std::fprintf(out, "  glide:   to %u Hz at %.3f s of the input\n", glide.rate,
                     glide.seconds);
    // Uses the converter's own frame count and rate, not the job's replacements above. 480000
    // frames at 48000 Hz are 10 s of audio; done in 0.05 s, that prints 200x. A run timed at zero
    // prints 0x instead of dividing by it.
    const double audio = static_cast<double>(result.frames_in) / s.in_rate;
    std::fprintf(out, "  speed:   %.3f s, %.0fx real time\n", result.seconds,
                 result.seconds > 0 ? audio / result.seconds : 0.0);
}

} // namespace convert
