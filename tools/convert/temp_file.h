// SPDX-License-Identifier: BSD-2-Clause
// SPDX-FileCopyrightText: The roduvivir32 authors
// A file created beside its final path under a temporary name, renamed into
// place only when complete; removed if the program ends any other way
// (including any signal whose default action ends it).
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace convert {

class TempFile {
  public:
    // Creates "<dir>/.<name>.XXXXXX" beside final_path, with the mode (and,
    // where permitted, the owner) of the file it will replace, or the mode a
    // plain create would give. Throws a failure naming name (OUTPUT as the
    // user gave it) when that is impossible.
    TempFile(const std::string &final_path, const std::string &name,
             const std::optional<struct stat> &existing);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    int fd() const { return fd_; }
    const std::string &path() const { return temp_path_; }
    // Closes the file and renames it to its final path; throws on failure
    // (a close can report a delayed write error).
    void commit();

  private:
    std::string final_path_;
    std::string name_;
    std::string temp_path_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace convert
