#include "platform/FolderLock.h"

#include <stdexcept>

#include "platform/SystemError.h"
#include "platform/WorkingFolder.h"

#ifdef _WIN32
#    include <windows.h>

#    include "platform/NativePath.h"
#else
#    include <fcntl.h>
#    include <sys/file.h>
#    include <sys/stat.h>
#    include <unistd.h>

#    include <cerrno>
#endif

namespace orvane {
namespace {

std::runtime_error cantLock(const std::string& folder, const std::string& reason) {
    return std::runtime_error("can't lock the working folder " + folder + ": " + reason);
}

#ifdef _WIN32
std::string lockFilePath(const std::string& folder) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
        return folder + kWorkingFolderLockName;
    }
    return folder + "/" + kWorkingFolderLockName;
}
#endif

}  // namespace

#ifdef _WIN32

FolderLock::FolderLock(const std::string& folder) {
    FileHandle file(
        CreateFileW(nativePath(lockFilePath(folder)).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.isOpen()) {
        throw cantLock(folder, systemErrorText(lastSystemError()));
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        throw cantLock(folder, "its lock is not a regular file");
    }
    // The first byte, exclusively; a synchronous handle waits until granted.
    OVERLAPPED at{};
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        throw cantLock(folder, systemErrorText(lastSystemError()));
    }
    handle_ = std::move(file);
}

void FolderLock::release() {
    if (handle_.isOpen()) {
        OVERLAPPED at{};
        UnlockFileEx(handle_.get(), 0, 1, 0, &at);
        handle_.close();
    }
}

FileHandle::Native FolderLock::heldFolder(const std::string&) { return FileHandle::invalid(); }

#else

namespace {

// The innermost lock that this thread holds.
thread_local FolderLock* innermostLock = nullptr;

}  // namespace

FolderLock::FolderLock(const std::string& folder) : folder_(folder) {
    folderHandle_ = FileHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderHandle_.isOpen()) {
        throw cantLock(folder, systemErrorText(errno));
    }
    // Opened for writing: NFS locks only files that are.
    FileHandle file(openat(folderHandle_.get(), kWorkingFolderLockName,
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                           0600));
    if (!file.isOpen()) {
        throw cantLock(folder,
                       errno == ELOOP ? "its lock is a symbolic link" : systemErrorText(errno));
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw cantLock(folder, "its lock is not a regular file");
    }
    while (flock(file.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            throw cantLock(folder, systemErrorText(errno));
        }
    }
    handle_ = std::move(file);
    outer_ = innermostLock;
    innermostLock = this;
}

// Closing the file releases the lock.
void FolderLock::release() {
    if (handle_.isOpen()) {
        for (FolderLock** link = &innermostLock; *link != nullptr; link = &(*link)->outer_) {
            if (*link == this) {
                *link = outer_;
                break;
            }
        }
        handle_.close();
        folderHandle_.close();
    }
}

FileHandle::Native FolderLock::heldFolder(const std::string& folder) {
    for (const FolderLock* lock = innermostLock; lock != nullptr; lock = lock->outer_) {
        if (lock->folder_ == folder && lock->handle_.isOpen()) {
            return lock->folderHandle_.get();
        }
    }
    return FileHandle::invalid();
}

#endif

FolderLock::~FolderLock() { release(); }

}  // namespace orvane
