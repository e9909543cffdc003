/*
 * Gives a system handle a single owner and hides the difference between descriptors and HANDLEs.
 * Ownership moves through release(), which leaves invalid() behind, so the destructor of a
 * moved-from or closed object does nothing.
 */
#include "platform/FileHandle.h"

#include <algorithm>

#ifdef _WIN32
#    include <windows.h>
#else
#    include <fcntl.h>
#    include <unistd.h>

#    include <cerrno>
#endif

namespace orvane {

#ifdef _WIN32
FileHandle::FileHandle(Native native) : native_(native) {}
#else
namespace {
constexpr int kFirstFreeDescriptor = 3;  // above standard input, output and error
}  // namespace

FileHandle::FileHandle(Native native) : native_(native) {
    if (native_ >= 0 && native_ < kFirstFreeDescriptor) {
        // Descriptor 1, for example, moves to 3 or the next free number. The old one is closed
        // either way, so a failed move leaves the object not open, with fcntl's error kept in
        // errno over the close.
        const int moved = fcntl(native_, F_DUPFD_CLOEXEC, kFirstFreeDescriptor);
        const int error = errno;
        ::close(native_);
        native_ = moved;
        errno = error;
    }
}
#endif

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        native_ = other.release();
    }
    return *this;
}

FileHandle::Native FileHandle::invalid() {
#ifdef _WIN32
    return INVALID_HANDLE_VALUE;
#else
    return -1;
#endif
}

bool FileHandle::isOpen() const {
#ifdef _WIN32
    return native_ != INVALID_HANDLE_VALUE && native_ != nullptr;
#else
    return native_ >= 0;
#endif
}

bool FileHandle::writeAll(const void* bytes, std::size_t size) const {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
#ifdef _WIN32
        // WriteFile counts in 32 bits, so 3 GiB go out as three chunks of 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(native_, at, chunk, &done, nullptr)) {
            return false;
        }
        // Success with nothing written would repeat for ever, so it ends the loop as an error.
        if (done == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
#else
        const ssize_t done = ::write(native_, at, size);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            if (done == 0) {
                errno = ENOSPC;
            }
            return false;
        }
#endif
        at += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

FileHandle::Native FileHandle::release() {
    const Native native = native_;
    native_ = invalid();
    return native;
}

bool FileHandle::close() {
    if (!isOpen()) {
        return true;
    }
    // Given up before the system call, so that the destructor does not close it again, even when
    // this close fails.
    const Native native = release();
#ifdef _WIN32
    return CloseHandle(native) != 0;
#else
    return ::close(native) == 0;
#endif
}

}  // namespace orvane
