// ReplacementFile on Linux and other POSIX systems: the new file is created
// with O_CREAT|O_EXCL|O_NOFOLLOW relative to the target's folder and moved
// over the target with renameat, which replaces a name whatever stands there
// and never follows it. The record of an output's new file, and a new file
// under the name taken from its output's, are locked with flock while the new
// file exists, which tells a later call that its writer is alive.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/FileSystem.h"
#include "platform/PosixFiles.h"
#include "platform/ReplacementFile.h"
#include "platform/ReplacementName.h"
#include "platform/SharedFolder.h"
#include "platform/SystemError.h"

namespace orvane {
namespace {

constexpr int kCreateAttempts = 16;
constexpr int kMaxLinkDepth = 40;  // the kernel's own limit
// The new file of an existing output, until it takes the old one's
// permissions: it holds a customer's settings.
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kNewOutputMode = 0666;  // less the umask, as any new file
constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kWriteBits = 0222;

bool isSpecialFile(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// A link that the kernel's own protection of shared folders would not follow
// either (see isForeignLink).
bool isForeignLinkInSharedFolder(const std::string& folder, const struct stat& link) {
    struct stat status {};
    return stat(folder.c_str(), &status) == 0 && isForeignLink(status, link);
}

}  // namespace

struct ReplacementFile::SystemState {
    std::string effective;    // the file that is replaced (a link's target)
    std::string folder;       // folder of effective
    std::string targetName;   // last element of effective
    std::string newFileName;  // last element of the new file
    FileHandle folderHandle;  // the folder of both files
    int folderFd = -1;        // folderHandle's descriptor
    // An output's folder that may be searched and written but not read (a
    // hand-in folder, 0733): held for search only (O_PATH), which cannot be
    // flushed; its file system is flushed instead.
    bool searchOnly = false;

    // Steps of inspectTarget().
    bool followLinks(ReplacementFile& out, struct stat& status);
    void inspectExistingOutput(ReplacementFile& out, const struct stat& status);
};

// Follows the links at the target to the file that is replaced (effective)
// and its status; false when there is none (a new file) or the target is
// refused (the output's problem() set).
bool ReplacementFile::SystemState::followLinks(ReplacementFile& out, struct stat& status) {
    for (int depth = 0;; ++depth) {
        if (lstat(effective.c_str(), &status) != 0) {
            if (errno == ENAMETOOLONG && depth == 0) {
                return false;  // nothing can stand there; the move says that the name is too long
            }
            if (errno != ENOENT) {
                out.failWithSystemError(FileProblem::CannotCreate);
            } else if (depth > 0) {
                // As cp does: a link that points nowhere is not written through.
                out.fail(FileProblem::CannotCreate, "a symbolic link to a missing file");
            }
            return false;  // else a new file
        }
        if (!S_ISLNK(status.st_mode)) {
            return true;
        }
        if (depth == kMaxLinkDepth) {
            out.fail(FileProblem::CannotCreate, "too many levels of symbolic links");
            return false;
        }
        const PathParts parts = split(effective);
        if (isForeignLinkInSharedFolder(parts.folder, status)) {
            out.fail(FileProblem::CannotCreate,
                     "a symbolic link of another user in a shared folder");
            return false;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(effective.c_str(), link.data(), link.size());
        if (length <= 0) {
            out.failWithSystemError(FileProblem::CannotCreate);
            return false;
        }
        link.resize(static_cast<std::size_t>(length));
        effective = link.front() == '/' ? link : parts.folder + "/" + link;
        const std::string along = foreignLinkAlong(split(effective).folder);
        if (!along.empty()) {
            out.fail(FileProblem::CannotCreate,
                     "a symbolic link of another user in a shared folder: " + along);
            return false;
        }
    }
}

// What an existing output (its status `status`) must be to be replaced; its
// permissions and owner, which the new file takes.
void ReplacementFile::SystemState::inspectExistingOutput(ReplacementFile& out,
                                                         const struct stat& status) {
    if (S_ISDIR(status.st_mode)) {
        return out.fail(FileProblem::CannotCreate, "is a folder");
    }
    if (isSpecialFile(status.st_mode)) {
        return out.fail(FileProblem::NotRegularFile, "not a regular file");
    }
    out.existing_ = true;
    out.permissions_ = status.st_mode & kPermissionBits;
    out.owner_ = status.st_uid;
    out.group_ = status.st_gid;
    struct stat folderStatus {};
    if (stat(split(effective).folder.c_str(), &folderStatus) == 0) {
        const std::string objection = sharedFolderObjection(folderStatus, status);
        if (!objection.empty()) {
            return out.fail(FileProblem::CannotCreate, objection);
        }
    }
    if ((status.st_mode & kWriteBits) == 0) {
        return out.fail(FileProblem::CannotCreate, "read-only");
    }
    if (faccessat(AT_FDCWD, effective.c_str(), W_OK, AT_EACCESS) != 0) {
        return out.failWithSystemError(FileProblem::CannotCreate);
    }
    // The new file goes beside the old one and takes its name: a file that
    // may be written in a folder that may not is no use.
    if (faccessat(AT_FDCWD, split(effective).folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM)) {
        return out.fail(FileProblem::CannotCreate,
                        "its folder is not writable: the output is replaced as a whole");
    }
}

ReplacementFile::ReplacementFile(const std::string& target, const NameSource& names,
                                 const HeldFolder* recordFolder)
    : target_(target), recordFolder_(recordFolder), system_(std::make_unique<SystemState>()) {
    inspectTarget();
    if (problem_ == FileProblem::None) {
        create(names);
    }
}

ReplacementFile::~ReplacementFile() {
    if (isOpen() && !committed_) {
        removeNewFile();
    }
}

void ReplacementFile::failWithSystemError(FileProblem problem) {
    systemError_ = lastSystemError();
    fail(problem, systemErrorText(systemError_));
}

void ReplacementFile::bindFolder(const std::string& folder) {
    system_->folderHandle = FileHandle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!system_->folderHandle.isOpen() && errno == EACCES) {
        system_->folderHandle =
            FileHandle(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        system_->searchOnly = system_->folderHandle.isOpen();
        if (!system_->searchOnly) errno = EACCES;
    }
    system_->folderFd = system_->folderHandle.get();
}

void ReplacementFile::inspectTarget() {
    system_->effective = target_;
    const std::string foreign = foreignLinkAlong(split(target_).folder);
    if (!foreign.empty()) {
        return fail(FileProblem::CannotCreate,
                    "a symbolic link of another user in a shared folder: " + foreign);
    }
    struct stat status {};
    if (system_->followLinks(*this, status)) {
        system_->inspectExistingOutput(*this, status);
    }
}

void ReplacementFile::create(const NameSource& names) {
    const PathParts parts = split(system_->effective);
    system_->folder = parts.folder;
    system_->targetName = parts.name;
    if (system_->targetName.empty()) {
        return fail(FileProblem::CannotCreate, "is a folder");
    }
    bindFolder(system_->folder);
    if (system_->folderFd < 0) {
        return failWithSystemError(FileProblem::CannotCreate);
    }
    const mode_t mode = existing_ ? kPrivateMode : kNewOutputMode;
    if (!names) {
        // The name taken from the output's: what a killed writer left there
        // goes first, then the name is this writer's, locked, unless a live
        // writer of the same output holds it.
        const std::string name = outputNewFileName(system_->targetName);
        removeAbandonedNewFile(name);
        if (createOutputFile(name, mode, true) || problem_ != FileProblem::None) {
            return;
        }
    }
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        if (createOutputFile(names ? names() : makeReplacementName(), mode, false) ||
            problem_ != FileProblem::None) {
            return;
        }
    }
    fail(FileProblem::CannotCreate, "no free name for a new file");
}

// Creates the new file of an output under `name`, recorded first; `locked`:
// flock'ed as well, and given up when it cannot be (another writer, or a
// clean-up that took it for abandoned in between). False when the name
// cannot be had; with problem() set when nothing can be.
bool ReplacementFile::createOutputFile(const std::string& name, unsigned mode, bool locked) {
    if (!createRecord(name, system_->folder)) {
        return false;
    }
    FileHandle file(openat(system_->folderFd, name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                           static_cast<mode_t>(mode)));
    if (!file.isOpen()) {
        const int error = errno;
        removeRecord();
        if (error == EEXIST || error == ELOOP) {
            return false;  // somebody's file or link has that name: take another
        }
        errno = error;
        failWithSystemError(FileProblem::CannotCreate);
        return false;
    }
    if (locked) {
        int error = 0;
        while (flock(file.get(), LOCK_EX | LOCK_NB) != 0 && (error = errno) == EINTR) {
        }
        if (error != 0 || !stillNamed(system_->folderFd, name, file.get())) {
            // A file system without locks: the file is this writer's alone,
            // and goes; one that another holds is left to it.
            if (error != 0 && error != EWOULDBLOCK &&
                stillNamed(system_->folderFd, name, file.get())) {
                (void)unlinkat(system_->folderFd, name.c_str(), 0);
            }
            removeRecord();
            return false;
        }
    }
    system_->newFileName = name;
    newFilePath_ = system_->folder + "/" + name;
    handle_ = std::move(file);
    return true;
}

// Removes the new file at `name` that a killed writer of this output left:
// a regular file of this user's whose lock nobody holds.
void ReplacementFile::removeAbandonedNewFile(const std::string& name) {
    const FileHandle file(openat(system_->folderFd, name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (file.isOpen() && fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_uid == geteuid() && flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
        stillNamed(system_->folderFd, name, file.get())) {
        (void)unlinkat(system_->folderFd, name.c_str(), 0);
    }
}

// An output's owner and permissions, then the flush of its bytes, before
// it takes its name.
bool ReplacementFile::flushBeforeMove() {
    if (existing_) {
        // The owner first: giving a file away clears its set-id bits. Only a
        // privileged process may give a file to another user; any other keeps
        // the file its own, and its group where it is a member.
        if (fchown(handle_.get(), owner_, group_) != 0) {
            (void)fchown(handle_.get(), static_cast<uid_t>(-1), group_);
        }
        if (fchmod(handle_.get(), permissions_) != 0) {
            failWithSystemError(FileProblem::CannotWrite);
            return false;
        }
    }
    if (fsync(handle_.get()) != 0) {
        failWithSystemError(FileProblem::CannotWrite);
        return false;
    }
    return true;
}

// Whether the new file's name still holds the file this writer wrote, right
// before an output's move: in a folder that others may write, its name (which
// follows from the output's) may have been taken by another user's file or
// removed. The reason names what happened.
bool ReplacementFile::newFileStillOurs() {
    if (stillNamed(system_->folderFd, system_->newFileName, handle_.get())) {
        return true;
    }
    struct stat standing {};
    if (fstatat(system_->folderFd, system_->newFileName.c_str(), &standing, AT_SYMLINK_NOFOLLOW) !=
        0) {
        fail(FileProblem::CannotWrite,
             "its new file " + newFilePath_ + " was removed while it was written");
    } else {
        fail(FileProblem::CannotWrite,
             standing.st_uid != geteuid()
                 ? "another user's file took the place of the new output while it was written"
                 : "another file took the place of the new output while it was written");
    }
    return false;
}

// Whether what the move put at the target is the file this writer wrote: a
// file put at the new name between the check and the move would have gone
// in its place. Nothing of this writer's is left to remove then.
bool ReplacementFile::movedFileIsOurs() {
    if (stillNamed(system_->folderFd, system_->targetName, handle_.get())) {
        return true;
    }
    fail(FileProblem::CannotWrite,
         "another user's file took the place of the new output while it was written");
    committed_ = true;
    removeRecord();
    handle_.close();
    return false;
}

bool ReplacementFile::commit() {
    if (!writable() || !flushBeforeMove() || !newFileStillOurs()) {
        return false;
    }
    if (renameat(system_->folderFd, system_->newFileName.c_str(), system_->folderFd,
                 system_->targetName.c_str()) != 0) {
        const int error = errno;
        struct stat folder {};
        struct stat standing {};
        if ((error == EPERM || error == EACCES) && fstat(system_->folderFd, &folder) == 0 &&
            isSharedFolder(folder) &&
            fstatat(system_->folderFd, system_->targetName.c_str(), &standing,
                    AT_SYMLINK_NOFOLLOW) == 0 &&
            standing.st_uid != geteuid()) {
            fail(FileProblem::CannotWrite, "the name belongs to another user in a shared folder");
        } else {
            systemError_ = error;
            fail(FileProblem::CannotWrite, systemErrorText(error));
        }
        return false;
    }
    return movedFileIsOurs() && finishMove();
}

bool ReplacementFile::commitAsNew() {
    if (!writable() || !flushBeforeMove() || !newFileStillOurs()) {
        return false;
    }
    if (renameat2(system_->folderFd, system_->newFileName.c_str(), system_->folderFd,
                  system_->targetName.c_str(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        // File systems that cannot rename without replacing (NFS, some FUSE
        // ones) take a second name, which fails where one stands, and the
        // new file's own name goes.
        if ((error == EINVAL || error == ENOSYS) &&
            linkat(system_->folderFd, system_->newFileName.c_str(), system_->folderFd,
                   system_->targetName.c_str(), 0) == 0) {
            (void)unlinkat(system_->folderFd, system_->newFileName.c_str(), 0);
            error = 0;
        } else if (error == EINVAL || error == ENOSYS) {
            error = errno;
        }
        if (error != 0) {
            systemError_ = error;
            fail(FileProblem::CannotWrite, error == EEXIST ? "it exists" : systemErrorText(error));
            return false;
        }
    }
    return movedFileIsOurs() && finishMove();
}

void ReplacementFile::keepPermissionsOf(const ReadOnlyFile& file) {
    struct stat status {};
    if (isOpen() && fstat(file.handle().get(), &status) == 0) {
        (void)fchmod(handle_.get(), status.st_mode & 07777);
    }
}

bool ReplacementFile::finishMove() {
    committed_ = true;
    // The move itself reaches the disk with the folder; an output whose
    // folder cannot be flushed is in place but may be lost in a power cut,
    // and the call must not report it done.
    const bool onDisk =
        (system_->searchOnly ? syncfs(handle_.get()) : fsync(system_->folderFd)) == 0;
    if (!onDisk) {
        systemError_ = errno;
        fail(FileProblem::CannotWrite,
             "the new file is in place but not known to be on the disk: its folder could not be "
             "flushed (" +
                 systemErrorText(systemError_) + ")");
    }
    removeRecord();
    handle_.close();
    return onDisk;
}

void ReplacementFile::removeNewFile() {
    if (stillNamed(system_->folderFd, system_->newFileName, handle_.get())) {
        unlinkat(system_->folderFd, system_->newFileName.c_str(), 0);
    }
    removeRecord();
    handle_.close();
}

}  // namespace orvane
