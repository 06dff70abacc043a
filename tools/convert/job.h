// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// One run of the converter as the command line asks for it: OUTPUT is
// judged before anything is read, the input opened, the library's setup and
// the pipeline's settings planned, the output opened, the conversion run and
// committed, and the user told what there is to know.
#pragma once

#include "options.h"

namespace convert {

inline constexpr const char *program = "roduvivir32-convert";

// Converts as options say. Notes, warnings and -v's report go to standard
// error, the built-in signal's summary to standard output. Throws a
// ConvertError or a host::Failure saying why the conversion cannot be done;
// OUTPUT is then left as it was.
void run_job(Options options);

} // namespace convert
