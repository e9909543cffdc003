// What WorkingFile does alike on every platform; the rest is in
// WorkingFilePosix.cpp and WorkingFileWin32.cpp.
#include "platform/WorkingFile.h"

#include "platform/BufferCopy.h"
#include "platform/SystemError.h"
#include "platform/WorkingFolder.h"

namespace orvane {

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
    return copyThroughBuffer(source, offset, end, [this](const char* bytes, std::size_t size) {
        return write(bytes, size);
    });
}

}  // namespace orvane
