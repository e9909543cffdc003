#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/FolderLock.h"
#include "platform/HeldFolder.h"
#include "platform/LockWaiting.h"
#include "platform/PosixFiles.h"
#include "platform/SystemError.h"
#include "platform/WorkingFolder.h"

namespace orvane {

struct FolderLock::SystemState {
    FileHandle ownFolder;         // the folder, when the lock opened it itself
    int folderFd = -1;            // the folder: ownFolder, or the caller's open folder
    FolderLock* outer = nullptr;  // the lock this thread took before
};

namespace {

// The innermost lock that this thread holds.
thread_local FolderLock* innermostLock = nullptr;

}  // namespace

FolderLock::FolderLock(const std::string& folder) : system_(std::make_unique<SystemState>()) {
    folder_ = folder;
    system_->ownFolder = FileHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!system_->ownFolder.isOpen()) {
        throw cantLock(folder, systemErrorText(errno));
    }
    system_->folderFd = system_->ownFolder.get();
    lock(folder, {});
}

FolderLock::FolderLock(const HeldFolder& folder, const WaitNotice& onWait)
    : system_(std::make_unique<SystemState>()) {
    folder_ = folder.path();
    system_->folderFd = folder.handle();
    lock(folder.path(), onWait);
}

void FolderLock::lock(const std::string& folder, const WaitNotice& onWait) {
    // Opened for writing: NFS locks only files that are.
    FileHandle file(openat(system_->folderFd, kWorkingFolderLockName,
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
    system_->outer = innermostLock;
    innermostLock = this;
}

// Closing the file releases the lock.
void FolderLock::release() {
    if (handle_.isOpen()) {
        for (FolderLock** link = &innermostLock; *link != nullptr;
             link = &(*link)->system_->outer) {
            if (*link == this) {
                *link = system_->outer;
                break;
            }
        }
        handle_.close();
        system_->ownFolder.close();
        system_->folderFd = -1;
    }
}

FileHandle::Native FolderLock::heldFolder(const std::string& folder) {
    for (const FolderLock* lock = innermostLock; lock != nullptr; lock = lock->system_->outer) {
        if (lock->folder_ == folder && lock->handle_.isOpen()) {
            return lock->system_->folderFd;
        }
    }
    return FileHandle::invalid();
}

FileHandle::Native FolderLock::folderHandle() const { return system_->folderFd; }

std::optional<LockFile> LockFile::create(const std::string& path) {
    FileHandle file(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!file.isOpen()) {
        if (errno == EEXIST) {
            return std::nullopt;
        }
        throw std::runtime_error("can't lock " + path + ": " + systemErrorText(errno));
    }
    // Between the file's making and its lock, another run's clean-up may
    // take it for abandoned: then that run holds it and removes it, and this
    // one takes another name. A lock the file system refuses fails.
    int locked = -1;
    while ((locked = flock(file.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno == EWOULDBLOCK) {
        if (stillNamed(AT_FDCWD, path, file.get())) {
            (void)::unlink(path.c_str());
        }
        return std::nullopt;
    }
    if (locked != 0) {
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

FolderLock::~FolderLock() { release(); }

}  // namespace orvane
