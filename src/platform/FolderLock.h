#pragma once

#include <string>

#include "platform/FileHandle.h"

namespace orvane {

// The lock of one working folder (privateWorkingFolder()), held for the
// lifetime of the object: conversions in any process of the user that write
// their working files into that folder take turns, so that no call ever
// reads another call's working file of the same name.
//
// The lock is a file inside the folder (kWorkingFolderLockName, 0600),
// locked with flock on Linux and LockFileEx on Windows. Only the folder's
// owner can open it, and every spelling of the folder (a link, a drive
// alias, an 8.3 name, another mount of it) reaches the same file, so the
// same lock. The wait is a blocking kernel lock, granted as the system
// grants it, with no polling; a process that dies holding the lock never
// blocks the others (the kernel releases it with the process's files).
class FolderLock {
  public:
    // Waits for the lock of `folder` (a narrow text, ANSI on Windows; on
    // Windows it may end with a separator). Throws std::runtime_error naming
    // the folder and the reason when the lock file cannot be opened or the
    // file system cannot lock it ("can't lock the working folder <folder>:
    // <reason>"): a call never goes on unlocked.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Releases the lock before the object goes; the destructor then does
    // nothing.
    void release();

    // The open folder of the lock that this thread holds on `folder`, named
    // as the lock was taken: the working files written under the lock are
    // created, moved and opened for reading in it without looking up the
    // folder again for each. Valid while the lock is held.
    // FileHandle::invalid() when this thread holds no lock of that name
    // (always on Windows, whose files take no folder handle).
    static FileHandle::Native heldFolder(const std::string& folder);

  private:
    FileHandle handle_;
#ifndef _WIN32
    std::string folder_;
    FileHandle folderHandle_;
    FolderLock* outer_ = nullptr;  // the lock this thread took before
#endif
};

}  // namespace orvane
