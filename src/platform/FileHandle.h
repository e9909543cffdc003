#pragma once

#include <cstddef>

namespace orvane {

// An open file of the operating system, closed when the object goes: a file
// descriptor, or a HANDLE on Windows.
class FileHandle {
  public:
#ifdef _WIN32
    using Native = void*;
#else
    using Native = int;
#endif

    FileHandle() = default;
    // Takes `native` over. On POSIX systems a descriptor 0, 1 or 2 (which the
    // system hands out when the host closed its standard streams) is moved to
    // a free one above them, so that nothing written to the standard error
    // stream ever lands in a file of the library's.
    explicit FileHandle(Native native);
    ~FileHandle() { close(); }
    FileHandle(FileHandle&& other) noexcept : native_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool isOpen() const;
    // Writes all `size` bytes at the file's position (at its end for a file
    // opened for appending); false when the system refused, with
    // lastSystemError() telling why (a full disk when it wrote nothing).
    bool writeAll(const void* bytes, std::size_t size) const;
    Native get() const { return native_; }
    // Gives the file up without closing it.
    Native release();
    // Closes the file; false when the system reports an error (a write that
    // could not be completed, on some file systems).
    bool close();

    static Native invalid();

  private:
    Native native_ = invalid();
};

}  // namespace orvane
