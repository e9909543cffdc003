// LockFile on Linux and other POSIX systems: flock on a file opened with
// O_NOFOLLOW, which the kernel releases with the holder's files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LockFile.h"
#include "platform/PosixFiles.h"
#include "platform/SystemError.h"

namespace orvane {

LockFile LockFile::take(FileHandle::Native folder, const std::string& folderText,
                        const std::string& name, const std::string& what,
                        const WaitNotice& onWait) {
    // Opened for writing: NFS locks only files that are.
    FileHandle file(openat(folder, name.c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                           0600));
    if (!file.isOpen()) {
        throw cantLock(what,
                       errno == ELOOP ? "its lock is a symbolic link" : systemErrorText(errno));
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw cantLock(what, "its lock is not a regular file");
    }
    acquire(
        [&] {
            while (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
                if (errno == EWOULDBLOCK) {
                    return false;
                }
                if (errno != EINTR) {
                    throw cantLock(what, systemErrorText(errno));
                }
            }
            return true;
        },
        [&] {
            while (flock(file.get(), LOCK_EX) != 0) {
                if (errno != EINTR) {
                    throw cantLock(what, systemErrorText(errno));
                }
            }
        },
        onWait);
    return LockFile(folderText + "/" + name, std::move(file));
}

std::optional<LockFile> LockFile::create(const std::string& path) {
    FileHandle file(
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!file.isOpen()) {
        if (errno == EEXIST) {
            return std::nullopt;
        }
        throw cantLock(path, systemErrorText(errno));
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
        throw cantLock(path, systemErrorText(error));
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

// Closing the file releases the lock.
void LockFile::release() { handle_.close(); }

}  // namespace orvane
