// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace host {

namespace {
constexpr auto show_after = std::chrono::seconds(1);
constexpr auto redraw_every = std::chrono::milliseconds(100);
constexpr int bar_width = 40;
} // namespace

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
    drawn_ = true;
    const double seconds = static_cast<double>(frames_done) / rate_;
    if (total_ && *total_ > 0) {
        const double done = std::min(1.0, static_cast<double>(frames_done) / *total_);
        const int filled = static_cast<int>(done * bar_width);
        std::fprintf(stderr, "\r[%s%s] %3d%%  %.1f s", std::string(filled, '#').c_str(),
                     std::string(bar_width - filled, '.').c_str(), static_cast<int>(done * 100),
                     seconds);
    } else {
        std::fprintf(stderr, "\r%.1f s of input converted", seconds);
    }
    std::fflush(stderr);
}

void Progress::finish() {
    if (drawn_) {
        std::fprintf(stderr, "\r%*s\r", bar_width + 24, "");
        std::fflush(stderr);
        drawn_ = false;
    }
}

} // namespace host
