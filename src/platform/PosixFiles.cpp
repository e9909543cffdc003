/*
 * Checks whether a name still leads to an open file, and copies file contents inside the kernel,
 * reporting how far it got so that a caller can go on from there.
 */
#include "platform/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace orvane {
namespace {
constexpr std::size_t kCopyRange = 1u << 30;  // asked of one copy_file_range
}  // namespace

bool stillNamed(int folder, const std::string& name, int handle) {
    struct stat named {};
    struct stat opened {};
    // A symbolic link at the name counts as itself, so it never matches the file it points to.
    // Inode numbers are unique only within one device, hence both comparisons.
    return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(handle, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

SystemCopy copyBySystem(int source, int to, std::uint64_t length) {
    SystemCopy result;
    while (result.copied < length) {
        auto from = static_cast<off_t>(result.copied);
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCopyRange, length - result.copied));
        // The source is read at `from`, leaving its own position alone, while the position of `to`
        // advances. A length of 2.5 GiB takes at least three calls.
        const ssize_t done = copy_file_range(source, &from, to, nullptr, wanted, 0);
        if (done > 0) {
            result.copied += static_cast<std::uint64_t>(done);
        } else if (done == 0) {
            break;  // the source ends early
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
            result.unsupported = true;
            break;
        } else {
            result.error = errno;
            break;
        }
    }
    return result;
}

}  // namespace orvane
