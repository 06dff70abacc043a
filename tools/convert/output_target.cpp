// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
#include "output_target.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "error.h"

namespace convert {

namespace {

// Symbolic links followed before giving up, as the kernel does.
constexpr int max_links = 40;

ConvertError cannot_write(const std::string &name, const std::string &why) {
    return failure("cannot write " + name + ": " + why);
}

// Takes one hop only. An absolute target stands as it is, a relative one is joined to the
// directory of the link, not the working directory: link "out/cur.wav" with target "take1.wav"
// gives "out/take1.wav".
std::string link_target(const std::string &link, const std::string &name) {
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink(link.c_str(), buffer, sizeof buffer);
    // readlink() cuts a long target silently and adds no terminator, so a completely filled buffer
    // counts as too long.
    if (size < 0 || static_cast<size_t>(size) >= sizeof buffer)
        throw cannot_write(name, size < 0 ? std::strerror(errno) : "link target too long");
    const std::string target(buffer, static_cast<size_t>(size));
    if (target.starts_with('/'))
        return target;
    const auto slash = link.find_last_of('/');
    return slash == std::string::npos ? target : link.substr(0, slash + 1) + target;
}

OutputTarget classify(const std::string &name, const std::string &path, const struct stat &st) {
    OutputTarget target;
    target.name = name;
    target.path = path;
    switch (st.st_mode & S_IFMT) {
    case S_IFREG: {
        // rename() would replace a file whatever its mode: honour the mode
        // (for root too, who may open anything) and the open() checks.
        if ((st.st_mode & 0222) == 0)
            throw cannot_write(name, "the file is read-only; nothing was changed");
        // Without O_TRUNC or O_CREAT this open only tests the permission and leaves the contents
        // alone.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            throw cannot_write(name, std::string(std::strerror(errno)) + "; nothing was changed");
        ::close(fd);
        target.existing = st;
        return target;
    }
    case S_IFCHR: target.what = "a character device"; break;
    case S_IFIFO: target.what = "a named pipe"; break;
    case S_IFSOCK:
        target.what = "a socket";
        target.socket = true;
        break;
    case S_IFDIR: throw cannot_write(name, "it is a directory");
    case S_IFBLK:
        throw cannot_write(name, "it is a block device (the converter writes files, character "
                                 "devices, named pipes and sockets)");
    default: throw cannot_write(name, "it is not a file the converter can write");
    }
    target.kind = OutputTarget::Kind::stream;
    return target;
}

int connect_socket(const OutputTarget &target) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero is copied too, so a path exactly as long as sun_path is already one too
    // long.
    if (target.path.size() >= sizeof address.sun_path)
        throw cannot_write(target.name, "the socket's path is too long to connect to");
    std::memcpy(address.sun_path, target.path.c_str(), target.path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw cannot_write(target.name, std::strerror(errno));
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // close() may overwrite errno, so the reason for the failed connect is saved first.
        const int error = errno;
        ::close(fd);
        throw cannot_write(target.name, std::strerror(error));
    }
    return fd;
}

} // namespace

OutputTarget resolve_output(const std::string &output) {
    if (output == "-") {
        OutputTarget target;
        target.kind = OutputTarget::Kind::stream;
        target.name = target.what = "standard output";
        return target;
    }
    const std::string name = "'" + output + "'";
    std::string path = output;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT)
                throw cannot_write(name, std::strerror(errno));
            // Nothing there yet (perhaps the end of a dangling link): create it.
            OutputTarget target;
            target.name = name;
            target.path = path;
            return target;
        }
        if (!S_ISLNK(st.st_mode))
            return classify(name, path, st);
        if (links == max_links)
            throw cannot_write(name, std::strerror(ELOOP));
        // Anything but a regular file is opened through the link itself,
        // which also serves the links /proc keeps to open descriptors
        // (/dev/stdout) whose targets are no paths.
        struct stat reached {};
        if (::stat(path.c_str(), &reached) == 0 && !S_ISREG(reached.st_mode))
            return classify(name, path, reached);
        // A dangling link comes here too, as stat() fails on it; the next lstat() finds nothing at
        // its target and makes that the file to create. A cycle of links ends at max_links.
        path = link_target(path, name);
    }
}

int open_stream(const OutputTarget &target) {
    if (target.socket)
        return connect_socket(target);
    const int fd = target.path.empty()
                       ? STDOUT_FILENO
                       : ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw cannot_write(target.name, std::strerror(errno));
    // Audio on a terminal is noise on the screen and can leave it in a
    // state of its own: refused, as compressors refuse it.
    if (::isatty(fd) == 1) {
        if (fd != STDOUT_FILENO)
            ::close(fd);
        throw failure("will not write binary audio to " + target.name +
                      ", which is a terminal; redirect it to a file or a pipe");
    }
    return fd;
}

} // namespace convert
