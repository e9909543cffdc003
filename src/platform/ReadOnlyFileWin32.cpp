// ReadOnlyFile on Windows: opened by its path with CreateFileW, shared with
// every other reader, writer and deleter unless it is held against a working
// file's rewrite.
#include <windows.h>

#include <limits>

#include "platform/NotRegularFileError.h"
#include "platform/PathText.h"
#include "platform/ReadOnlyFile.h"

namespace orvane {
namespace {

std::optional<ReadOnlyFile> openShared(const std::string& path, DWORD sharing);

}  // namespace

std::optional<ReadOnlyFile> ReadOnlyFile::checked(FileHandle handle, const std::string& path) {
    if (!handle.isOpen()) {
        return std::nullopt;
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
        throw NotRegularFileError(path);
    }
    return ReadOnlyFile(std::move(handle));
}

namespace {

std::optional<ReadOnlyFile> openShared(const std::string& path, DWORD sharing) {
    const std::wstring native = nativePath(path);
    // Reserved names and named pipes live in the device namespace: opening a
    // pipe would connect to its server, so such a path is refused unopened.
    if (isDevicePath(native)) {
        throw NotRegularFileError(path);
    }
    return ReadOnlyFile::checked(
        FileHandle(CreateFileW(native.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)),
        path);
}

}  // namespace

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
    return openShared(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
}

// Windows files are reached by name: the folder is not used.
std::optional<ReadOnlyFile> ReadOnlyFile::openIn(FileHandle::Native, const std::string& path) {
    return open(path);
}

// Shared with no writer: a working file that is rewritten at the name moves
// this one aside instead (it shares deletion, which a rename needs).
std::optional<ReadOnlyFile> ReadOnlyFile::openHeldIn(FileHandle::Native, const std::string& path) {
    return openShared(path, FILE_SHARE_READ | FILE_SHARE_DELETE);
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

}  // namespace orvane
