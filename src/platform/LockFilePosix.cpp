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

namespace {

// The folder a lock file is reached in and its name there: the open folder
// and the last element of `path`, or `path` itself.
struct Place {
    int folder;
    std::string name;
};

Place placeOf(FileHandle::Native folder, const std::string& path) {
    if (folder == FileHandle::invalid()) {
        return {AT_FDCWD, path};
    }
    const std::size_t last = path.find_last_of('/');
    return {folder, last == std::string::npos ? path : path.substr(last + 1)};
}

}  // namespace

std::optional<LockFile> LockFile::createIn(FileHandle::Native folder, const std::string& path,
                                           Made& made, int& error) {
    const Place place = placeOf(folder, path);
    made = Made::NameTaken;
    error = 0;
    FileHandle file(openat(place.folder, place.name.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!file.isOpen()) {
        if (errno != EEXIST && errno != ELOOP) {
            made = Made::Failed;
            error = errno;
        }
        return std::nullopt;
    }
    // Between the file's making and its lock, a clean-up may take it for
    // abandoned: then this maker takes another name, and the file goes now,
    // by whichever of the two gets to it first. A lock the file system
    // refuses fails.
    int locked = -1;
    while ((locked = flock(file.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno == EWOULDBLOCK) {
        if (stillNamed(place.folder, place.name, file.get())) {
            (void)unlinkat(place.folder, place.name.c_str(), 0);
        }
        return std::nullopt;
    }
    if (locked != 0) {
        made = Made::Failed;
        error = errno;
        (void)unlinkat(place.folder, place.name.c_str(), 0);
        return std::nullopt;
    }
    // Nobody but a clean-up removes a lock file, nor renames one: a file that
    // still has a name has this one.
    struct stat status {};
    if (fstat(file.get(), &status) != 0 || status.st_nlink == 0) {
        return std::nullopt;
    }
    made = Made::Held;
    return LockFile(path, std::move(file), folder);
}

std::optional<LockFile> LockFile::takeIfAbandonedIn(FileHandle::Native folder,
                                                    const std::string& path) {
    const Place place = placeOf(folder, path);
    FileHandle file(openat(place.folder, place.name.c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!file.isOpen() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != geteuid() || flock(file.get(), LOCK_EX | LOCK_NB) != 0 ||
        !stillNamed(place.folder, place.name, file.get())) {
        return std::nullopt;
    }
    return LockFile(path, std::move(file), folder);
}

void LockFile::removeAndRelease() {
    if (handle_.isOpen()) {
        const Place place = placeOf(folder_, path_);
        if (stillNamed(place.folder, place.name, handle_.get())) {
            (void)unlinkat(place.folder, place.name.c_str(), 0);
        }
        handle_.close();
    }
}

// Closing the file releases the lock.
void LockFile::release() { handle_.close(); }

}  // namespace orvane
