// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A progress bar on standard error, shown only for jobs that run longer than
// about a second, and only when standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace host {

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

    double elapsed_seconds() const;

  private:
    using clock = std::chrono::steady_clock;

    bool enabled_;
    std::optional<uint64_t> total_;
    uint32_t rate_;
    clock::time_point start_;
    clock::time_point last_draw_;
    bool drawn_ = false;
};

} // namespace host
