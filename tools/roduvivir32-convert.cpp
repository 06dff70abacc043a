// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// roduvivir32-convert: converts the sampling rate of audio files and pipes
// with the roduvivir32 library. See usage_text() or docs/convert.md.
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "convert/batch.h"
#include "convert/error.h"
#include "convert/job.h"
#include "convert/options.h"

namespace convert {
namespace {

// GNU form: the program, the library it was built with and its version, then
// the libsndfile it runs on.
std::string version_text() {
    return std::string(program) + " (roduvivir32) " RODUVIVIR32_VERSION "\n" +
           sf_version_string() + "\n";
}

// A standard descriptor that was closed is held by /dev/null opened the
// wrong way round, so that a file opened later cannot take its number
// (and receive what was meant for standard output), and using it fails.
void hold_closed_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
}

// Text printed on standard output (usage, version, the demo's summary) is
// checked like any other output.
int finish_standard_output(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: error: error writing standard output: %s\n", program,
                     std::strerror(errno));
        return static_cast<int>(ExitCode::failure);
    }
    return status;
}

} // namespace
} // namespace convert

int main(int argc, char **argv) {
    using namespace convert;
    hold_closed_standard_descriptors();
    // A reader that goes away shows as EPIPE on the write, reported like any
    // other write error, instead of killing the process without a word.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a file that passes the file-size limit (ulimit -f): EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        const Options options = parse_options(argc, argv);
        if (options.help || options.version) {
            std::fputs(options.help ? usage_text().c_str() : version_text().c_str(), stdout);
            return finish_standard_output(0);
        }
        if (options.output_dir)
            return finish_standard_output(run_batch(options));
        run_job(options);
        return finish_standard_output(0);
    } catch (const ConvertError &error) {
        std::fprintf(stderr, "%s: error: %s\n", program, error.what());
        return static_cast<int>(error.code());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s: error: %s\n", program, error.what());
        return static_cast<int>(ExitCode::failure);
    }
}
