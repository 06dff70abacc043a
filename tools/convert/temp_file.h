// A file created beside its final path under a temporary name, renamed into
// place only when complete; removed if the program ends any other way
// (including SIGINT, SIGTERM, SIGHUP and SIGPIPE).
#pragma once

#include <string>

namespace convert {

class TempFile {
  public:
    // Creates "<dir>/.<name>.XXXXXX" beside final_path; throws a failure
    // naming final_path when that is impossible.
    explicit TempFile(const std::string &final_path);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    int fd() const { return fd_; }
    const std::string &path() const { return temp_path_; }
    // Hands the descriptor over to someone who will close it.
    void release_fd() { fd_ = -1; }
    // Renames the file to its final path; throws on failure.
    void commit();

  private:
    std::string final_path_;
    std::string temp_path_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace convert
