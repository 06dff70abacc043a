// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A progress bar on standard error, shown only for jobs that run longer than
// about a second, and only when standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

// One line of progress: a bar and percentage when the total is known, the
// audio done, the speed in times real time and, with a total, the time left;
// extra (such as "12/200 files") after the percentage.
std::string progress_line(double done_seconds, std::optional<double> total_seconds,
                          double elapsed_seconds, const std::string &extra = {});

// "1:23:45", "2:05" or "0:03".
std::string clock_text(double seconds);

class Progress {
  public:
    // total: input frames, if known; rate: input rate, to show seconds.
    Progress(bool enabled, std::optional<uint64_t> total, uint32_t rate);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void update(uint64_t frames_done);
    // Removes the bar, leaving the terminal line clean.
    void finish();
    // Whether the bar was ever drawn: the job ran long enough to show one.
    bool shown() const { return shown_; }

    double elapsed_seconds() const;

  private:
    using clock = std::chrono::steady_clock;

    bool enabled_;
    std::optional<uint64_t> total_;
    uint32_t rate_;
    clock::time_point start_;
    clock::time_point last_draw_;
    bool drawn_ = false;
    bool shown_ = false;
};

} // namespace host
