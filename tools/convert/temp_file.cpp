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
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(signo, remove_pending_and_exit);
}

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

TempFile::TempFile(const std::string &final_path) : final_path_(final_path) {
    const auto slash = final_path.find_last_of('/');
    const std::string dir =
        slash == std::string::npos ? std::string(".") : final_path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
    if (name.empty())
        throw failure("cannot write '" + final_path + "': no file name");
    std::string pattern =
        (slash == std::string::npos ? std::string() : dir) + "." + name + ".XXXXXX";
    if (pattern.size() >= sizeof pending_path)
        throw failure("cannot write '" + final_path + "': path too long");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd_ = ::mkstemp(buffer.data());
    if (fd_ < 0)
        throw failure("cannot write '" + final_path + "': " + std::strerror(errno));
    temp_path_ = buffer.data();
    // mkstemp makes the file private; give it the mode a plain create would.
    ::fchmod(fd_, 0666 & ~current_umask());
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
    if (::rename(temp_path_.c_str(), final_path_.c_str()) != 0)
        throw failure("cannot write '" + final_path_ + "': " + std::strerror(errno));
    committed_ = true;
    pending = 0;
}

} // namespace convert
