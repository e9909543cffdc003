#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FileHandle.h"
#include "platform/FileProblem.h"
#include "platform/ReadOnlyFile.h"

namespace orvane {

// What a file that the library writes keeps and does alike, a working file
// (WorkingFile) or the new file of an output, a backup or a report
// (ReplacementFile): its handle, the failure that stays once it happened, and
// the writes and copies into it. How a file is opened, completed and named in
// its messages is each kind's own.
class FileBeingWritten {
  public:
    bool isOpen() const { return handle_.isOpen(); }
    FileProblem problem() const { return problem_; }
    // Why: "is a folder", "read-only", "name too long", "disk full", ...
    const std::string& reason() const { return reason_; }
    // Whether it failed because the disk (or the user's quota) is full.
    bool diskFull() const;

    // Appends `size` bytes; false when the file is not open or the write
    // failed (a failure stays: every later write and the completion fail
    // too).
    bool write(const void* bytes, std::size_t size);

    // Appends the first `length` bytes of `source`: on Linux copied by the
    // system without passing through the process (copy_file_range), where
    // the file systems allow it, else through one buffer. Returns how many
    // bytes were copied, fewer when the source ends before or cannot be read
    // further; a failed write fails the file as write() does.
    std::uint64_t appendFrom(const ReadOnlyFile& source, std::uint64_t length);

  protected:
    FileBeingWritten() = default;
    ~FileBeingWritten() = default;
    FileBeingWritten(const FileBeingWritten&) = delete;
    FileBeingWritten& operator=(const FileBeingWritten&) = delete;

    // Whether the file is open and nothing failed yet.
    bool writable() const { return isOpen() && problem_ == FileProblem::None; }
    void fail(FileProblem problem, std::string reason);
    // Fails with the system's last error, named as the kind of file names it.
    virtual void failWithSystemError(FileProblem problem) = 0;

    FileHandle handle_;  // the file, while it is written
    FileProblem problem_ = FileProblem::None;
    std::string reason_;
    int systemError_ = 0;        // of the failure, when a system call failed
    std::uint64_t written_ = 0;  // bytes written from the start

  private:
    // Copies the bytes of `source` from `offset` up to `end` through one
    // buffer; the offset reached.
    std::uint64_t appendThroughBuffer(const ReadOnlyFile& source, std::uint64_t offset,
                                      std::uint64_t end);
};

}  // namespace orvane
