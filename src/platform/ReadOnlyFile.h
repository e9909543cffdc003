#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/FileHandle.h"

namespace orvane {

// A regular file opened for reading, read at offsets. Opening never waits:
// it is checked on what was opened, not on a name looked up before.
class ReadOnlyFile {
  public:
    // Opens `path` (a narrow text, in the ANSI code page on Windows). Returns
    // nothing when the file cannot be opened: it is missing, may not be read,
    // or is a folder. Throws NotRegularFileError when a FIFO, socket or device
    // stands there.
    static std::optional<ReadOnlyFile> open(const std::string& path);

    // Reads up to `length` bytes from `offset` into `buffer`; fewer at the end
    // of the file or when the system reports a read error. Never throws.
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t length) const;

    // The file's size in bytes. On Linux the size that the check at the
    // opening read (no second system call for it), on Windows the size when
    // it was asked.
    std::uint64_t size() const;

    // The system's handle, for a copy made by the system (ReplacementFile).
    const FileHandle& handle() const { return handle_; }

  private:
    explicit ReadOnlyFile(FileHandle handle, std::uint64_t size = 0)
        : handle_(std::move(handle)), size_(size) {}

    FileHandle handle_;
    std::uint64_t size_;  // on Linux, as the opening found it
};

}  // namespace orvane
