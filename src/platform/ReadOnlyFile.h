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

    // The same for the file `path` whose folder is open as `folder` (a
    // HeldFolder's or a FolderLock's handle on POSIX systems): the file is
    // opened in that folder, without its path being looked up again. On
    // Windows, whose files are reached by name, and for
    // FileHandle::invalid(), as open().
    static std::optional<ReadOnlyFile> openIn(FileHandle::Native folder, const std::string& path);

    // openIn(), and held against a WorkingFile's rewrite for as long as it is
    // open (with a shared flock on POSIX systems; on Windows shared with no
    // writer): a WorkingFile of that name puts a new file at the name
    // instead, and this reader keeps reading what it opened.
    static std::optional<ReadOnlyFile> openHeldIn(FileHandle::Native folder,
                                                  const std::string& path);

    // The file that `handle` (opened from `path`) has open, checked: nullopt
    // when it did not open or is a folder. Throws NotRegularFileError for a
    // FIFO, socket or device.
    static std::optional<ReadOnlyFile> checked(FileHandle handle, const std::string& path);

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
