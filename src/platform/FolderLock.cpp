#include "platform/FolderLock.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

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

#    include "platform/PosixFiles.h"
#endif

namespace orvane {
namespace {

constexpr auto kFirstRetry = std::chrono::milliseconds(1);
constexpr auto kLongestRetry = std::chrono::milliseconds(50);

std::runtime_error cantLock(const std::string& folder, const std::string& reason) {
    return std::runtime_error("can't lock the working folder " + folder + ": " + reason);
}

// Takes the lock with `tryLock` (true: had; false: another holds it; throws
// for any other failure), trying again at growing intervals for the time
// before the notice, then with `waitForLock`, which blocks until it is had.
template <typename TryLock, typename WaitForLock>
void acquire(const TryLock& tryLock, const WaitForLock& waitForLock,
             const FolderLock::WaitNotice& onWait) {
    if (tryLock()) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(FolderLock::kWaitBeforeNoticeMilliseconds);
    auto pause = kFirstRetry;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(pause);
        if (tryLock()) {
            return;
        }
        pause = std::min<std::chrono::milliseconds>(pause * 2, kLongestRetry);
    }
    if (onWait) {
        onWait();
    }
    waitForLock();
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

FolderLock::FolderLock(const std::string& folder) { lock(folder, {}); }

FolderLock::FolderLock(const HeldFolder& folder, const WaitNotice& onWait) {
    lock(folder.path(), onWait);
}

void FolderLock::lock(const std::string& folder, const WaitNotice& onWait) {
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
    auto lockFirstByte = [&](DWORD flags) {
        OVERLAPPED at{};
        return LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &at) != 0;
    };
    acquire(
        [&] {
            if (lockFirstByte(LOCKFILE_FAIL_IMMEDIATELY)) {
                return true;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
                throw cantLock(folder, systemErrorText(static_cast<int>(error)));
            }
            return false;
        },
        [&] {
            if (!lockFirstByte(0)) {
                throw cantLock(folder, systemErrorText(lastSystemError()));
            }
        },
        onWait);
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

std::optional<LockFile> LockFile::create(const std::string& path) {
    FileHandle file(CreateFileW(nativePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!file.isOpen()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return std::nullopt;
        }
        throw std::runtime_error("can't lock " + path + ": " +
                                 systemErrorText(static_cast<int>(error)));
    }
    return LockFile(path, std::move(file));
}

std::optional<LockFile> LockFile::takeIfAbandoned(const std::string& path) {
    // A holder shares the file with nobody: this open fails while it lives.
    FileHandle file(CreateFileW(nativePath(path).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.isOpen() || !GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return std::nullopt;
    }
    return LockFile(path, std::move(file));
}

void LockFile::removeAndRelease() {
    if (handle_.isOpen()) {
        deleteWhenClosed(handle_.get());
        handle_.close();
    }
}

#else

namespace {

// The innermost lock that this thread holds.
thread_local FolderLock* innermostLock = nullptr;

}  // namespace

FolderLock::FolderLock(const std::string& folder) : folder_(folder) {
    ownFolder_ = FileHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!ownFolder_.isOpen()) {
        throw cantLock(folder, systemErrorText(errno));
    }
    folderFd_ = ownFolder_.get();
    lock(folder, {});
}

FolderLock::FolderLock(const HeldFolder& folder, const WaitNotice& onWait)
    : folder_(folder.path()), folderFd_(folder.handle()) {
    lock(folder.path(), onWait);
}

void FolderLock::lock(const std::string& folder, const WaitNotice& onWait) {
    // Opened for writing: NFS locks only files that are.
    FileHandle file(openat(folderFd_, kWorkingFolderLockName,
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
    acquire(
        [&] {
            while (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK) {
                    return false;
                }
                if (errno != EINTR) {
                    throw cantLock(folder, systemErrorText(errno));
                }
            }
            return true;
        },
        [&] {
            while (flock(file.get(), LOCK_EX) != 0) {
                if (errno != EINTR) {
                    throw cantLock(folder, systemErrorText(errno));
                }
            }
        },
        onWait);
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
        ownFolder_.close();
        folderFd_ = -1;
    }
}

FileHandle::Native FolderLock::heldFolder(const std::string& folder) {
    for (const FolderLock* lock = innermostLock; lock != nullptr; lock = lock->outer_) {
        if (lock->folder_ == folder && lock->handle_.isOpen()) {
            return lock->folderFd_;
        }
    }
    return FileHandle::invalid();
}

std::optional<LockFile> LockFile::create(const std::string& path) {
    FileHandle file(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!file.isOpen()) {
        if (errno == EEXIST) {
            return std::nullopt;
        }
        throw std::runtime_error("can't lock " + path + ": " + systemErrorText(errno));
    }
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        (void)::unlink(path.c_str());
        throw std::runtime_error("can't lock " + path + ": " + systemErrorText(error));
    }
    if (!stillNamed(AT_FDCWD, path, file.get())) {
        return std::nullopt;
    }
    return LockFile(path, std::move(file));
}

std::optional<LockFile> LockFile::takeIfAbandoned(const std::string& path) {
    FileHandle file(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.isOpen() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != geteuid() || flock(file.get(), LOCK_EX | LOCK_NB) != 0 ||
        !stillNamed(AT_FDCWD, path, file.get())) {
        return std::nullopt;
    }
    return LockFile(path, std::move(file));
}

void LockFile::removeAndRelease() {
    if (handle_.isOpen()) {
        if (stillNamed(AT_FDCWD, path_, handle_.get())) {
            (void)::unlink(path_.c_str());
        }
        handle_.close();
    }
}

#endif

FolderLock::~FolderLock() { release(); }

}  // namespace orvane
