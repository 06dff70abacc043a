// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "error.h"

namespace convert {

namespace {

// The one temporary file a run has open, for the signal handler to remove.
// A plain buffer because the handler may only make async-signal-safe calls.
char pending_path[4096];
volatile std::sig_atomic_t pending = 0;

// Removes the temporary file and ends the process by the same signal: the
// signal is blocked while this runs, so the raised one takes its default
// action as soon as the handler returns.
extern "C" void remove_pending_and_exit(int signo) {
    if (pending != 0)
        ::unlink(pending_path);
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

// Every signal whose default action ends the process, the faults included
// (the handler returns and the fault recurs by default). A signal ignored
// from the start (nohup's SIGHUP) stays ignored; SIGPIPE and SIGXFSZ are
// ignored by main, so that they show as write errors.
void install_cleanup_handlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    std::vector<int> signals{SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                             SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
                             SIGVTALRM, SIGPROF, SIGPOLL, SIGSYS};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
        signals.push_back(signo);
    for (int signo : signals) {
        struct sigaction action {};
        if (::sigaction(signo, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        action = {};
        action.sa_handler = remove_pending_and_exit;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signo, &action, nullptr);
    }
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

TempFile::TempFile(const std::string &final_path, const std::string &name,
                   const std::optional<struct stat> &existing)
    : final_path_(final_path), name_(name) {
    const auto slash = final_path.find_last_of('/');
    const std::string dir =
        slash == std::string::npos ? std::string(".") : final_path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
    if (base.empty())
        throw failure("cannot write " + name_ + ": no file name");
    std::string pattern =
        (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";
    if (pattern.size() >= sizeof pending_path)
        throw failure("cannot write " + name_ + ": path too long");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd_ = ::mkstemp(buffer.data());
    if (fd_ < 0)
        throw failure("cannot write " + name_ + ": " + std::strerror(errno));
    temp_path_ = buffer.data();
    // mkstemp makes the file private. The result takes the place of the file
    // there, so it keeps that file's owner (where permitted) and mode; a new
    // file gets the mode a plain create would give.
    if (existing) {
        if (::fchown(fd_, existing->st_uid, existing->st_gid) != 0 &&
            ::fchown(fd_, static_cast<uid_t>(-1), existing->st_gid) != 0) {
            // Not permitted: the result belongs to whoever ran the converter.
        }
        ::fchmod(fd_, existing->st_mode & 0777);
    } else {
        ::fchmod(fd_, 0666 & ~current_umask());
    }
    std::memcpy(pending_path, temp_path_.c_str(), temp_path_.size() + 1);
    pending = 1;
    install_cleanup_handlers();
}

TempFile::~TempFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_) {
        ::unlink(temp_path_.c_str());
        pending = 0;
    }
}

void TempFile::commit() {
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        throw failure("error writing " + name_ + ": " + std::strerror(errno));
    if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0)
        throw failure("cannot write " + name_ + ": " + std::strerror(errno));
    committed_ = true;
    pending = 0;
}

} // namespace convert
