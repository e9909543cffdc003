#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileHandle.h"
#include "platform/LockFile.h"
#include "platform/ReadOnlyFile.h"
#include "platform/WorkingFile.h"

namespace orvane {

class HeldFolder;

// The lock of one working folder (openPrivateWorkingFolder()), held for the
// lifetime of the object: conversions in any process of the user that write
// their working files into that folder take turns, so that no call ever
// reads another call's working file of the same name.
//
// The lock is a LockFile inside the folder (kWorkingFolderLockName), taken
// with its wait and notice (LockFile::take). Every spelling of the folder (a
// link, a drive alias, an 8.3 name, another mount of it) reaches the same
// file, so the same lock.
class FolderLock {
  public:
    using WaitNotice = LockFile::WaitNotice;

    // Waits for the lock of `folder` (a narrow text, ANSI on Windows; on
    // Windows it may end with a separator), looked up by its name. Throws
    // std::runtime_error naming the folder and the reason when the lock file
    // cannot be opened or the file system cannot lock it ("can't lock the
    // working folder <folder>: <reason>"): a call never goes on unlocked.
    explicit FolderLock(const std::string& folder);

    // The same for a folder that is open already: the lock file is opened in
    // it, and the working files written under the lock go into it
    // (heldFolder), without its name being looked up again. `onWait` is
    // called once when the lock has not been had within
    // LockFile::kWaitBeforeNoticeMilliseconds.
    // `folder` must outlive the lock.
    FolderLock(const HeldFolder& folder, const WaitNotice& onWait);

    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Releases the lock before the object goes; the destructor then does
    // nothing.
    void release();

    // The working files of the folder, by name, while the lock is held: each
    // is written and read in the folder that the lock holds open, without
    // the folder's path being looked up again.
    //
    // The working file `name` of the folder, to be rewritten (WorkingFile).
    WorkingFile create(const std::string& name) const;
    // The working file `name` opened for a copy that goes on after the lock
    // is released (the copy to the output): held against a rewrite, so that
    // a later call that writes a working file of that name puts a new file
    // there and this one stays as it is (ReadOnlyFile::openHeldIn).
    std::optional<ReadOnlyFile> openForCopy(const std::string& name) const;
    // The text of the file `name` in the folder.
    std::string pathOf(const std::string& name) const;

    // The open folder of the lock that this thread holds on `folder`, named
    // as the lock was taken. FileHandle::invalid() when this thread holds no
    // lock of that name (always on Windows, whose files take no folder
    // handle).
    static FileHandle::Native heldFolder(std::string_view folder);

  private:
    void lock(const std::string& folder, const WaitNotice& onWait);
    // The open folder, on POSIX systems; FileHandle::invalid() on Windows.
    FileHandle::Native folderHandle() const;

    // What a lock of `folder` that cannot be had names: "the working folder
    // <folder>".
    static std::string lockedWhat(const std::string& folder) {
        return "the working folder " + folder;
    }

    std::string folder_;  // as the lock was taken
    std::optional<LockFile> lockFile_;
    // What the system's own code keeps besides the lock's file (on POSIX
    // systems the folder it holds open): defined in its .cpp.
    struct SystemState;
    std::unique_ptr<SystemState> system_;
};

// The working files that the conversion's path-taking operations name by
// their paths (SettingsFile(path) reads them, copyFile(source, destination)
// and SettingsFileConverter::writeToFile(path) write them), as the chain
// hands the paths on. This is the one place where such a path finds the
// working folder that this thread's lock holds, by the text of the path's
// folder as the lock was taken (FolderLock::heldFolder), so that the file is
// reached through the folder that was checked and opened. A path in no held
// folder (a test's file, a caller's input) is reached by its own text.
WorkingFile createWorkingFile(const std::string& path);
std::optional<ReadOnlyFile> openForReading(const std::string& path);

}  // namespace orvane
