#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/FileHandle.h"

namespace orvane {

// A lock that is a file of its own, held for the lifetime of the object:
// flock'ed on Linux, locked with LockFileEx or held open and shared with
// nobody on Windows. The kernel releases it with the holder's files, so a
// process that dies holding it never blocks the others, and another can tell
// a lock whose holder is gone (takeIfAbandoned) from one that is held. Only
// the file's owner can open it (0600), and it is never opened through a link.
//
// The working folder's lock (FolderLock) is taken with take(); a run's folder
// of setconvert has one beside it, made with create().
class LockFile {
  public:
    using WaitNotice = std::function<void()>;

    // Takes the lock file `name` in the open folder `folder` (a descriptor on
    // POSIX systems; on Windows, whose files are reached by name,
    // FileHandle::invalid(), and the folder is `folderText`), made where it
    // is missing. A lock that another holder has is tried again at growing
    // intervals for kWaitBeforeNoticeMilliseconds; then `onWait` is called
    // once and the wait is a blocking kernel lock, granted as the system
    // grants it. Throws std::runtime_error ("can't lock <what>: <reason>")
    // when the file cannot be opened, is no regular file, or the file system
    // cannot lock it: a caller never goes on unlocked.
    static LockFile take(FileHandle::Native folder, const std::string& folderText,
                         const std::string& name, const std::string& what,
                         const WaitNotice& onWait);

    // Makes the file `path` (a narrow text), which must not exist, and holds
    // its lock. nullopt when something stands at `path`, or when a clean-up
    // took the new file for abandoned before it was locked: take another
    // name then. Throws std::runtime_error ("can't lock <path>: <reason>")
    // when the file cannot be made or locked.
    static std::optional<LockFile> create(const std::string& path);

    // The lock at `path` held now, when nobody held it (its holder is gone):
    // a regular file of this user's, as create() makes it. nullopt when it is
    // held, missing, or no such file.
    static std::optional<LockFile> takeIfAbandoned(const std::string& path);

    // What createIn() did.
    enum class Made {
        Held,       // the new file is made and its lock held
        NameTaken,  // something stands at the name, or a clean-up took the file: take another
        Failed,     // the file cannot be made or locked (`error`, the system's number)
    };

    // create() and takeIfAbandoned() for the file `path` whose folder is open
    // as `folder` (a descriptor on POSIX systems; FileHandle::invalid() for
    // `path` by its own text, as on Windows always): the file is reached in
    // that folder, without its path being looked up again. A lock file may
    // hold bytes of its holder's (handle()).
    static std::optional<LockFile> createIn(FileHandle::Native folder, const std::string& path,
                                            Made& made, int& error);
    static std::optional<LockFile> takeIfAbandonedIn(FileHandle::Native folder,
                                                     const std::string& path);

    LockFile(LockFile&& other) noexcept = default;
    LockFile& operator=(LockFile&& other) noexcept = default;
    ~LockFile() = default;  // releases the lock; the file stays

    bool isHeld() const { return handle_.isOpen(); }
    // The open file, for what its holder writes into it and a clean-up reads.
    const FileHandle& handle() const { return handle_; }

    // Releases the lock before the object goes; the file stays.
    void release();

    // Removes the file, when it still is the one held, and releases the
    // lock.
    void removeAndRelease();

    // How long a lock held by another is waited for before the notice.
    static constexpr int kWaitBeforeNoticeMilliseconds = 2000;

    // The error of a lock that cannot be had: "can't lock <what>: <reason>".
    static std::runtime_error cantLock(const std::string& what, const std::string& reason);

  private:
    LockFile(std::string path, FileHandle handle, FileHandle::Native folder = FileHandle::invalid())
        : path_(std::move(path)), folder_(folder), handle_(std::move(handle)) {}

    // Takes a lock with `tryLock` (true: had; false: another holds it; throws
    // for any other failure), trying again at growing intervals for the time
    // before the notice, then, after `onWait`, with `waitForLock`, which
    // blocks until it is had.
    static void acquire(const std::function<bool()>& tryLock,
                        const std::function<void()>& waitForLock, const WaitNotice& onWait);

    std::string path_;
    FileHandle::Native folder_;  // the folder it was reached in, when not by its path
    FileHandle handle_;
};

}  // namespace orvane
