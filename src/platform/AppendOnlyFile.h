#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/FileHandle.h"

namespace orvane {

// A regular file opened for appending only: every write lands at the end of
// the file as one piece, also when other processes append to it at the same
// time. A symbolic link at the path is never followed.
class AppendOnlyFile {
  public:
    // Opens `path` (a narrow text, ANSI on Windows) for appending, creating it
    // when it is missing. Returns nothing and sets `reason` when it cannot:
    // "is a symbolic link", "not a regular file", or the system's reason.
    static std::optional<AppendOnlyFile> open(const std::string& path, std::string& reason);

    // Appends all `size` bytes; false when the system refused, with
    // lastSystemError() telling why.
    bool append(const char* bytes, std::size_t size);

    // Whether each append holds a lock on the file that every appender takes
    // (Windows, where the handle may read and so take the lock; POSIX systems
    // append as one piece without it).
    bool locksAppends() const { return locksAppends_; }

  private:
    AppendOnlyFile(FileHandle handle, bool locksAppends)
        : handle_(std::move(handle)), locksAppends_(locksAppends) {}

    FileHandle handle_;
    bool locksAppends_ = false;
};

}  // namespace orvane
