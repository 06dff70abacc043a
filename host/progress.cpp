// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace host {

namespace {
// Keeps a single progress line on standard error up to date by rewriting it in place with a
// carriage return. Progress::update turns frame counts into seconds of audio at the input rate,
// lets progress_line build the text and notes that a bar is on screen. Progress::finish blanks
// that bar, and the destructor calls it so that none is left behind. progress_line and clock_text
// keep no state, so they also work without a Progress object.
constexpr auto show_after = std::chrono::seconds(1);
constexpr auto redraw_every = std::chrono::milliseconds(100);
constexpr int bar_width = 30;
constexpr size_t line_width = 100;
} // namespace

// last_draw_ copies start_, and members are initialised in the order they are declared, so start_
// must stay declared before last_draw_.
Progress::Progress(bool enabled, std::optional<uint64_t> total, uint32_t rate)
    : enabled_(enabled && ::isatty(STDERR_FILENO) == 1), total_(total), rate_(rate),
      start_(clock::now()), last_draw_(start_) {}

Progress::~Progress() {
    finish();
}

double Progress::elapsed_seconds() const {
    return std::chrono::duration<double>(clock::now() - start_).count();
}

void Progress::update(uint64_t frames_done) {
    if (!enabled_)
        return;
    const auto now = clock::now();
    if (now - start_ < show_after || now - last_draw_ < redraw_every)
        return;
    last_draw_ = now;
    // finish clears drawn_ once the bar is erased, while shown_ stays set, so shown() still
    // answers correctly afterwards.
    drawn_ = shown_ = true;
    const std::optional<double> total =
        total_ ? std::optional<double>(static_cast<double>(*total_) / rate_) : std::nullopt;
    std::fprintf(stderr, "\r%s", progress_line(static_cast<double>(frames_done) / rate_, total,
                                               elapsed_seconds())
                                     .c_str());
    std::fflush(stderr);
}

std::string clock_text(double seconds) {
    // Adding 0.5 before the cast rounds to the nearest second, and negative times count as 0: 59.6
    // becomes 60 and prints as "1:00".
    const auto whole = static_cast<unsigned long long>(std::max(0.0, seconds) + 0.5);
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

std::string progress_line(double done_seconds, std::optional<double> total_seconds,
                          double elapsed_seconds, const std::string &extra) {
    char text[160];
    const double speed = elapsed_seconds > 0.0 ? done_seconds / elapsed_seconds : 0.0;
    std::string line;
    if (total_seconds && *total_seconds > 0.0) {
        // The cap at 1 keeps filled within bar_width; past it, the count of dots would go negative
        // and turn into a huge string length. At 45 of 60 seconds, 0.75 * 30 truncates to 22
        // marks, leaving 8 dots.
        const double done = std::min(1.0, done_seconds / *total_seconds);
        const int filled = static_cast<int>(done * bar_width);
        std::snprintf(text, sizeof text, "[%s%s] %3d%%", std::string(filled, '#').c_str(),
                      std::string(bar_width - filled, '.').c_str(), static_cast<int>(done * 100));
        line = text;
    }
    if (!extra.empty())
        line += (line.empty() ? "" : "  ") + extra;
    std::snprintf(text, sizeof text, "%s%s of audio, %.1fx real time",
                  line.empty() ? "" : "  ", clock_text(done_seconds).c_str(), speed);
    line += text;
    if (total_seconds && speed > 0.0) {
        // The audio still to do divided by the speed: 15 seconds left at 5x gives "0:03 left". The
        // min holds this at zero when more is done than the total announced.
        line += ", " + clock_text((*total_seconds - std::min(done_seconds, *total_seconds)) / speed) +
                " left";
    }
    // Padded, so that a shorter line covers a longer one drawn before.
    return line + std::string(line.size() < line_width ? line_width - line.size() : 0, ' ');
}

void Progress::finish() {
    // A second call does nothing, so calling finish before the destructor runs is harmless.
    if (drawn_) {
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(line_width), "");
        std::fflush(stderr);
        drawn_ = false;
    }
}

} // namespace host
