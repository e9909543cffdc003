// FileBeingWritten on Linux and other POSIX systems: a copy goes by the
// system where the file systems allow it.
#include <cerrno>

#include "platform/FileBeingWritten.h"
#include "platform/PosixFiles.h"

namespace orvane {

std::uint64_t FileBeingWritten::appendFrom(const ReadOnlyFile& source, std::uint64_t length) {
    if (!writable()) {
        return 0;
    }
    const SystemCopy done = copyBySystem(source.handle().get(), handle_.get(), length);
    written_ += done.copied;
    if (done.unsupported) {
        return appendThroughBuffer(source, done.copied, length);
    }
    if (done.error != 0) {
        errno = done.error;
        failWithSystemError(FileProblem::CannotWrite);
    }
    return done.copied;
}

}  // namespace orvane
