// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// Many files in one run (--output-dir): each input file, and each audio file
// found in an input folder, converted to the same relative path under the
// output folder by -j worker processes, one file at a time each, so that
// one file's failure, or its temporary file, touches no other.
#pragma once

#include "options.h"

namespace convert {

// Converts every input as options say. Each failure is reported on one line
// naming its input; a progress bar over the whole batch (on a terminal) and
// a summary line follow unless -q. Returns the exit status: 0 when every
// file was converted or skipped, 1 when any failed.
int run_batch(const Options &options);

} // namespace convert
