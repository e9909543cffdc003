#include "platform/ReadOnlyFile.h"

#include <cerrno>
#include <limits>

#include "platform/NotRegularFileError.h"

#ifdef _WIN32
#    include <windows.h>

#    include "platform/PathText.h"
#else
#    include <fcntl.h>
#    include <sys/stat.h>
#    include <unistd.h>

#    include "platform/FolderLock.h"
#endif

namespace orvane {

#ifdef _WIN32

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
    const std::wstring native = nativePath(path);
    // Reserved names and named pipes live in the device namespace: opening a
    // pipe would connect to its server, so such a path is refused unopened.
    if (isDevicePath(native)) {
        throw NotRegularFileError(path);
    }
    FileHandle handle(CreateFileW(native.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.isOpen()) {
        return std::nullopt;
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        throw NotRegularFileError(path);
    }
    return ReadOnlyFile(std::move(handle));
}

std::size_t ReadOnlyFile::readAt(std::uint64_t offset, void* buffer, std::size_t length) const {
    // A seek and a plain read rather than a read at an OVERLAPPED offset:
    // the same on Windows, and under Wine the offset read is a round trip to
    // its server, twenty times the cost. The handle's position is this
    // object's alone.
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_.get(), position, nullptr, FILE_BEGIN)) {
        return 0;
    }
    std::size_t done = 0;
    while (done < length) {
        const std::size_t rest = length - done;
        const DWORD chunk = rest > std::numeric_limits<DWORD>::max() / 2
                                ? std::numeric_limits<DWORD>::max() / 2
                                : static_cast<DWORD>(rest);
        DWORD got = 0;
        if (!ReadFile(handle_.get(), static_cast<char*>(buffer) + done, chunk, &got, nullptr) ||
            got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

std::uint64_t ReadOnlyFile::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_.get(), &size) || size.QuadPart < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

#else

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
    // O_NONBLOCK: a FIFO without a writer opens at once instead of waiting.
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A working file is opened in the folder that the lock of the working
    // folder holds open, where it was written, without looking up the
    // folder's path once more.
    const std::size_t last = path.find_last_of('/');
    const int held = last == std::string::npos || last == 0
                         ? FileHandle::invalid()
                         : FolderLock::heldFolder(path.substr(0, last));
    FileHandle handle(held == FileHandle::invalid()
                          ? ::open(path.c_str(), kFlags)
                          : openat(held, path.c_str() + last + 1, kFlags));
    if (!handle.isOpen()) {
        return std::nullopt;
    }
    struct stat status {};
    if (fstat(handle.get(), &status) != 0) {
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        throw NotRegularFileError(path);
    }
    return ReadOnlyFile(std::move(handle),
                        status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0);
}

std::size_t ReadOnlyFile::readAt(std::uint64_t offset, void* buffer, std::size_t length) const {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = pread(handle_.get(), static_cast<char*>(buffer) + done, length - done,
                                  static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::uint64_t ReadOnlyFile::size() const { return size_; }

#endif

}  // namespace orvane
