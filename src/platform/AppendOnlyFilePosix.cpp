// AppendOnlyFile on Linux and other POSIX systems: opened with O_APPEND and
// O_NOFOLLOW, and in a shared folder never where another user may have put
// something.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AppendOnlyFile.h"
#include "platform/SharedFolder.h"
#include "platform/SystemError.h"

namespace orvane {

namespace {
constexpr const char* kIsLink = "is a symbolic link";
constexpr const char* kNotRegular = "not a regular file";
}  // namespace

namespace {

// In a shared folder (/tmp): what another user may have put at `path` or on
// the way to it, which is never written to. Empty when nothing stands in the
// way.
std::string sharedFolderReason(const std::string& path) {
    const std::string folder = split(path).folder;
    const FolderWalk walk = walkToFolder(folder);
    if (!walk.foreignLink.empty()) {
        return "a symbolic link of another user in a shared folder: " + walk.foreignLink;
    }
    // The walk's last element is the folder, when it got there.
    struct stat folderStatus = walk.folder;
    struct stat status {};
    if ((!walk.reached && stat(folder.c_str(), &folderStatus) != 0) ||
        !isSharedFolder(folderStatus) || lstat(path.c_str(), &status) != 0) {
        return {};
    }
    if (S_ISLNK(status.st_mode)) {
        return kIsLink;
    }
    if (!S_ISREG(status.st_mode)) {
        return kNotRegular;
    }
    return sharedFolderObjection(folderStatus, status);
}

}  // namespace

std::optional<AppendOnlyFile> AppendOnlyFile::open(const std::string& path, std::string& reason) {
    reason = sharedFolderReason(path);
    if (!reason.empty()) {
        return std::nullopt;
    }
    // O_NONBLOCK: a FIFO there fails or opens at once instead of waiting for
    // a reader.
    FileHandle handle(::open(
        path.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    struct stat status {};
    if (!handle.isOpen()) {
        const int error = errno;
        if (lstat(path.c_str(), &status) == 0) {
            if (S_ISLNK(status.st_mode)) {
                reason = kIsLink;
                return std::nullopt;
            }
            if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
                reason = kNotRegular;
                return std::nullopt;
            }
        }
        reason = systemErrorText(error);
        return std::nullopt;
    }
    if (fstat(handle.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = kNotRegular;
        return std::nullopt;
    }
    // What was opened, in case another user's file took the name in between.
    struct stat folderStatus {};
    if (stat(split(path).folder.c_str(), &folderStatus) == 0) {
        reason = sharedFolderObjection(folderStatus, status);
        if (!reason.empty()) {
            return std::nullopt;
        }
    }
    fcntl(handle.get(), F_SETFL, O_APPEND);
    return AppendOnlyFile(std::move(handle), false);
}

// O_APPEND puts each write at the end as one piece: no lock is needed.
bool AppendOnlyFile::append(const char* bytes, std::size_t size) {
    return handle_.writeAll(bytes, size);
}

}  // namespace orvane
