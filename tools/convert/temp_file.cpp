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

extern "C" void remove_pending_and_exit(int signo) {
    if (pending != 0)
        ::unlink(pending_path);
    std::signal(signo, SIG_DFL);
    std::raise(signo);
}

void install_cleanup_handlers() {
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signo, remove_pending_and_exit);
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
