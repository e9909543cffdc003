// FolderLock on Linux and other POSIX systems: the lock file in the folder
// that the lock holds open, and the thread's locks, through which the
// working files written under a lock reach its folder.
#include <fcntl.h>

#include <cerrno>

#include "platform/FolderLock.h"
#include "platform/HeldFolder.h"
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
        throw LockFile::cantLock(lockedWhat(folder), systemErrorText(errno));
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
    lockFile_.emplace(LockFile::take(system_->folderFd, folder, kWorkingFolderLockName,
                                     lockedWhat(folder), onWait));
    system_->outer = innermostLock;
    innermostLock = this;
}

void FolderLock::release() {
    if (lockFile_ && lockFile_->isHeld()) {
        for (FolderLock** link = &innermostLock; *link != nullptr;
             link = &(*link)->system_->outer) {
            if (*link == this) {
                *link = system_->outer;
                break;
            }
        }
        lockFile_->release();
        system_->ownFolder.close();
        system_->folderFd = -1;
    }
}

FileHandle::Native FolderLock::heldFolder(std::string_view folder) {
    for (const FolderLock* lock = innermostLock; lock != nullptr; lock = lock->system_->outer) {
        if (lock->folder_ == folder && lock->lockFile_ && lock->lockFile_->isHeld()) {
            return lock->system_->folderFd;
        }
    }
    return FileHandle::invalid();
}

FileHandle::Native FolderLock::folderHandle() const { return system_->folderFd; }

FolderLock::~FolderLock() { release(); }

}  // namespace orvane
