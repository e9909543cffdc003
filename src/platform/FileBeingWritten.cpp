// What FileBeingWritten does alike on every platform; the copy by the system
// is in FileBeingWrittenPosix.cpp and FileBeingWrittenWin32.cpp.
#include "platform/FileBeingWritten.h"

#include <algorithm>
#include <memory>

#include "platform/SystemError.h"

namespace orvane {
namespace {

// Bytes a copy through the process moves at a time.
constexpr std::size_t kCopyChunk = 64 * 1024;

}  // namespace

bool FileBeingWritten::diskFull() const { return isDiskFull(systemError_); }

void FileBeingWritten::fail(FileProblem problem, std::string reason) {
    problem_ = problem;
    reason_ = std::move(reason);
}

bool FileBeingWritten::write(const void* bytes, std::size_t size) {
    if (!writable()) {
        return false;
    }
    if (!handle_.writeAll(bytes, size)) {
        failWithSystemError(FileProblem::CannotWrite);
        return false;
    }
    written_ += size;
    return true;
}

std::uint64_t FileBeingWritten::appendThroughBuffer(const ReadOnlyFile& source,
                                                    std::uint64_t offset, std::uint64_t end) {
    // Not zero-filled: only what was read is written.
    const std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
    while (offset < end) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, end - offset));
        const std::size_t got = source.readAt(offset, chunk.get(), wanted);
        if (got == 0 || !write(chunk.get(), got)) {
            break;
        }
        offset += got;
    }
    return offset;
}

}  // namespace orvane
