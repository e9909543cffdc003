// FileHandle on Linux and other POSIX systems: a file descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileHandle.h"

namespace orvane {
namespace {
constexpr int kFirstFreeDescriptor = 3;  // above standard input, output and error
}  // namespace

FileHandle::FileHandle(Native native) : native_(native) {
    if (native_ >= 0 && native_ < kFirstFreeDescriptor) {
        // With standard output closed, open() can return 1, and whatever the program prints would
        // then land in the file. F_DUPFD_CLOEXEC gives the lowest free descriptor from 3 up.
        const int moved = fcntl(native_, F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
        // ::close may change errno, yet a failed fcntl leaves -1 in native_ and callers then read
        // errno for the reason.
        const int error = errno;
        ::close(native_);
        native_ = moved;
        errno = error;
    }
}

FileHandle::Native FileHandle::invalid() { return -1; }

bool FileHandle::isOpen() const { return native_ >= 0; }

bool FileHandle::writeAll(const void* bytes, std::size_t size) const {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t done = ::write(native_, at, size);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            // A write() that returns 0 sets no errno, so a reason is put there for the caller to
            // report.
            if (done == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        at += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

bool FileHandle::close() {
    if (!isOpen()) {
        return true;
    }
    return ::close(release()) == 0;
}

}  // namespace orvane
