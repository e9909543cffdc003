// What WorkingFile does alike on every platform; the rest is in
// WorkingFilePosix.cpp and WorkingFileWin32.cpp.
#include "platform/WorkingFile.h"

#include <algorithm>
#include <memory>

#include "platform/SystemError.h"
#include "platform/WorkingFolder.h"

namespace orvane {
namespace {
constexpr std::size_t kCopyChunk = 64 * 1024;
}  // namespace

bool WorkingFile::diskFull() const { return isDiskFull(systemError_); }

void WorkingFile::fail(FileProblem problem, std::string reason) {
    problem_ = problem;
    reason_ = std::move(reason);
}

bool WorkingFile::write(const void* bytes, std::size_t size) {
    if (!isOpen() || problem_ != FileProblem::None) {
        return false;
    }
    if (!handle_.writeAll(bytes, size)) {
        failWithSystemError(FileProblem::CannotWrite);
        return false;
    }
    written_ += size;
    return true;
}

std::uint64_t WorkingFile::appendThroughBuffer(const ReadOnlyFile& source, std::uint64_t offset,
                                               std::uint64_t end) {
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
