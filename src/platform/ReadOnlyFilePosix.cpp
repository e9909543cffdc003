// ReadOnlyFile on Linux and other POSIX systems: opened with O_NONBLOCK (a
// FIFO without a writer opens at once instead of waiting) and checked on the
// descriptor, whose size the check reads.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/NotRegularFileError.h"
#include "platform/ReadOnlyFile.h"

namespace orvane {
namespace {

constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

std::optional<ReadOnlyFile> ReadOnlyFile::checked(FileHandle handle, const std::string& path) {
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

namespace {

// The last element of `path`, opened in `folder` (or by the path itself
// without one).
FileHandle openInFolder(FileHandle::Native folder, const std::string& path) {
    if (folder == FileHandle::invalid()) {
        return FileHandle(::open(path.c_str(), kFlags));
    }
    const std::size_t last = path.find_last_of('/');
    return FileHandle(
        openat(folder, last == std::string::npos ? path.c_str() : path.c_str() + last + 1, kFlags));
}

}  // namespace

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
    return checked(FileHandle(::open(path.c_str(), kFlags)), path);
}

std::optional<ReadOnlyFile> ReadOnlyFile::openIn(FileHandle::Native folder,
                                                 const std::string& path) {
    return checked(openInFolder(folder, path), path);
}

// A shared lock, which a working file that is rewritten at the name cannot
// take exclusively: it puts a new file at the name instead.
std::optional<ReadOnlyFile> ReadOnlyFile::openHeldIn(FileHandle::Native folder,
                                                     const std::string& path) {
    std::optional<ReadOnlyFile> file = openIn(folder, path);
    while (file && flock(file->handle().get(), LOCK_SH | LOCK_NB) != 0 && errno == EINTR) {
    }
    return file;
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

}  // namespace orvane
