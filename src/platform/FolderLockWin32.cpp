// FolderLock on Windows: the lock file reached by the folder's name, as
// Windows reaches the working files.
#include <windows.h>

#include "platform/FolderLock.h"
#include "platform/HeldFolder.h"
#include "platform/WorkingFolder.h"

namespace orvane {

// A Windows lock is its handle alone: the working files are reached by name.
struct FolderLock::SystemState {};

FolderLock::FolderLock(const std::string& folder) : folder_(folder) { lock(folder, {}); }

FolderLock::FolderLock(const HeldFolder& folder, const WaitNotice& onWait)
    : folder_(folder.path()) {
    lock(folder.path(), onWait);
}

void FolderLock::lock(const std::string& folder, const WaitNotice& onWait) {
    lockFile_.emplace(LockFile::take(FileHandle::invalid(), folder, kWorkingFolderLockName,
                                     lockedWhat(folder), onWait));
}

void FolderLock::release() {
    if (lockFile_) {
        lockFile_->release();
    }
}

FileHandle::Native FolderLock::heldFolder(std::string_view) { return FileHandle::invalid(); }

FileHandle::Native FolderLock::folderHandle() const { return FileHandle::invalid(); }

FolderLock::~FolderLock() { release(); }

}  // namespace orvane
