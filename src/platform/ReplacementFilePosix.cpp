// ReplacementFile on Linux and other POSIX systems: the new file is created
// with O_CREAT|O_EXCL|O_NOFOLLOW relative to the target's folder, locked with
// flock while it is written (which tells a later removeAbandonedReplacements
// that its writer is alive), and moved over the target with renameat, which
// replaces a name whatever stands there and never follows it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/ReplacementFile.h"
#include "platform/ReplacementName.h"
#include "platform/SystemError.h"

namespace orvane {
namespace {

constexpr int kCreateAttempts = 16;
constexpr std::size_t kCopyRange = 1u << 30;  // asked of one copy_file_range
constexpr int kMaxLinkDepth = 40;             // the kernel's own limit
constexpr mode_t kPrivateMode = 0600;         // working files hold a customer's settings
constexpr mode_t kNewOutputMode = 0666;       // less the umask, as any new file
constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kWriteBits = 0222;

struct PathParts {
    std::string folder;
    std::string name;
};

// "out/tank.set" gives "out" and "tank.set", "tank.set" gives "." and
// "tank.set", "/tank.set" gives "/" and "tank.set"; "out/" has no name.
PathParts split(const std::string& path) {
    const std::size_t last = path.find_last_of('/');
    if (last == std::string::npos) {
        return {".", path};
    }
    if (last == 0) {
        return {"/", path.substr(1)};
    }
    return {path.substr(0, last), path.substr(last + 1)};
}

bool isSpecialFile(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

// True while `name` in `folder` still names the file that `handle` has open:
// it was neither removed nor replaced since.
bool stillNamed(int folder, const std::string& name, int handle) {
    struct stat named {};
    struct stat opened {};
    return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(handle, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

bool isSharedFolder(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// A link that the kernel's own protection of shared folders would not follow
// either: one in a sticky folder that everybody may write (such as /tmp),
// owned neither by this user nor by the folder's owner.
bool isForeignLinkInSharedFolder(const std::string& folder, const struct stat& link) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || !isSharedFolder(status)) {
        return false;
    }
    return link.st_uid != geteuid() && link.st_uid != status.st_uid;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& target, ReplacementKind kind,
                                 const NameSource& names)
    : kind_(kind), target_(target) {
    inspectTarget();
    if (problem_ == ReplacementProblem::None) {
        create(names);
    }
}

ReplacementFile::~ReplacementFile() {
    if (isOpen() && !committed_) {
        removeNewFile();
    }
}

void ReplacementFile::failWithSystemError(ReplacementProblem problem) {
    fail(problem, systemErrorText(lastSystemError()));
}

void ReplacementFile::inspectTarget() {
    effective_ = target_;
    struct stat status {};
    for (int depth = 0;; ++depth) {
        if (lstat(effective_.c_str(), &status) != 0) {
            if (errno == ENAMETOOLONG && depth == 0) {
                return;  // nothing can stand there; the move says that the name is too long
            }
            if (errno != ENOENT) {
                return failWithSystemError(ReplacementProblem::CannotCreate);
            }
            if (depth > 0) {
                // As cp does: a link that points nowhere is not written through.
                return fail(ReplacementProblem::CannotCreate, "a symbolic link to a missing file");
            }
            return;  // a new file
        }
        if (!S_ISLNK(status.st_mode) || kind_ == ReplacementKind::WorkingFile) {
            break;
        }
        if (depth == kMaxLinkDepth) {
            return fail(ReplacementProblem::CannotCreate, "too many levels of symbolic links");
        }
        const PathParts parts = split(effective_);
        if (isForeignLinkInSharedFolder(parts.folder, status)) {
            return fail(ReplacementProblem::CannotCreate,
                        "a symbolic link of another user in a shared folder");
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(effective_.c_str(), link.data(), link.size());
        if (length <= 0) {
            return failWithSystemError(ReplacementProblem::CannotCreate);
        }
        link.resize(static_cast<std::size_t>(length));
        effective_ = link.front() == '/' ? link : parts.folder + "/" + link;
    }

    if (S_ISDIR(status.st_mode)) {
        return fail(ReplacementProblem::CannotCreate, "is a folder");
    }
    if (isSpecialFile(status.st_mode)) {
        return fail(ReplacementProblem::NotRegularFile, "not a regular file");
    }
    if (kind_ == ReplacementKind::WorkingFile) {
        return;  // replaced as a name, a planted link included
    }
    existing_ = true;
    permissions_ = status.st_mode & kPermissionBits;
    owner_ = status.st_uid;
    group_ = status.st_gid;
    if ((status.st_mode & kWriteBits) == 0) {
        return fail(ReplacementProblem::CannotCreate, "read-only");
    }
    if (faccessat(AT_FDCWD, effective_.c_str(), W_OK, AT_EACCESS) != 0) {
        return failWithSystemError(ReplacementProblem::CannotCreate);
    }
}

void ReplacementFile::create(const NameSource& names) {
    const PathParts parts = split(effective_);
    folder_ = parts.folder;
    targetName_ = parts.name;
    if (targetName_.empty()) {
        return fail(ReplacementProblem::CannotCreate, "is a folder");
    }
    folderHandle_ = FileHandle(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderHandle_.isOpen()) {
        return failWithSystemError(ReplacementProblem::CannotCreate);
    }
    const mode_t mode =
        kind_ == ReplacementKind::Output && !existing_ ? kNewOutputMode : kPrivateMode;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string name = names ? names() : makeReplacementName();
        FileHandle file(openat(folderHandle_.get(), name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                               mode));
        if (!file.isOpen()) {
            if (errno == EEXIST || errno == ELOOP) {
                continue;  // somebody's file or link has that name: take another
            }
            return failWithSystemError(ReplacementProblem::CannotCreate);
        }
        // Held until the file is moved or removed. A removeAbandonedReplacements
        // that took the lock first removes the file: take another name then.
        if (flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            continue;
        }
        if (!stillNamed(folderHandle_.get(), name, file.get())) {
            continue;
        }
        newFileName_ = name;
        newFilePath_ = folder_ + "/" + name;
        handle_ = std::move(file);
        return;
    }
    fail(ReplacementProblem::CannotCreate, "no free name for a new file");
}

bool ReplacementFile::commit() {
    if (!isOpen() || problem_ != ReplacementProblem::None) {
        return false;
    }
    if (kind_ == ReplacementKind::Output) {
        if (existing_) {
            // The owner first: giving a file away clears its set-id bits. Only
            // a privileged process may give a file to another user; any other
            // keeps the file its own, and its group where it is a member.
            if (fchown(handle_.get(), owner_, group_) != 0) {
                (void)fchown(handle_.get(), static_cast<uid_t>(-1), group_);
            }
            if (fchmod(handle_.get(), permissions_) != 0) {
                failWithSystemError(ReplacementProblem::CannotWrite);
                return false;
            }
        }
        if (fsync(handle_.get()) != 0) {
            failWithSystemError(ReplacementProblem::CannotWrite);
            return false;
        }
    }
    if (kind_ == ReplacementKind::WorkingFile) {
        // The old working file goes first, as a name (a link there included):
        // moving a file over another makes ext4 write the moved file out at
        // once, which a working file, rewritten by the next call, never
        // needs; and the old file's unwritten pages are dropped, not written.
        // A call stopped in between leaves the name missing, which the next
        // call writes again.
        (void)unlinkat(folderHandle_.get(), targetName_.c_str(), 0);
    }
    if (renameat(folderHandle_.get(), newFileName_.c_str(), folderHandle_.get(),
                 targetName_.c_str()) != 0) {
        const int error = errno;
        struct stat folder {};
        struct stat standing {};
        if ((error == EPERM || error == EACCES) && fstat(folderHandle_.get(), &folder) == 0 &&
            isSharedFolder(folder) &&
            fstatat(folderHandle_.get(), targetName_.c_str(), &standing, AT_SYMLINK_NOFOLLOW) ==
                0 &&
            standing.st_uid != geteuid()) {
            fail(ReplacementProblem::CannotWrite,
                 "the name belongs to another user in a shared folder");
        } else {
            fail(ReplacementProblem::CannotWrite, systemErrorText(error));
        }
        return false;
    }
    committed_ = true;
    if (kind_ == ReplacementKind::Output) {
        // The move itself reaches the disk with the folder.
        (void)fsync(folderHandle_.get());
    }
    handle_.close();
    return true;
}

std::uint64_t ReplacementFile::appendFrom(const ReadOnlyFile& source, std::uint64_t length) {
    if (!isOpen() || problem_ != ReplacementProblem::None) {
        return 0;
    }
    std::uint64_t copied = 0;
    while (copied < length) {
        auto from = static_cast<off_t>(copied);
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCopyRange, length - copied));
        const ssize_t done =
            copy_file_range(source.handle().get(), &from, handle_.get(), nullptr, wanted, 0);
        if (done > 0) {
            copied += static_cast<std::uint64_t>(done);
        } else if (done == 0) {
            break;  // the source ends early
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
            // File systems that cannot copy between them: the rest goes
            // through the process.
            return appendThroughBuffer(source, copied, length);
        } else {
            failWithSystemError(ReplacementProblem::CannotWrite);
            break;
        }
    }
    return copied;
}

void ReplacementFile::removeNewFile() {
    if (stillNamed(folderHandle_.get(), newFileName_, handle_.get())) {
        unlinkat(folderHandle_.get(), newFileName_.c_str(), 0);
    }
    handle_.close();
}

void removeAbandonedReplacements(const std::string& folder) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const int folderHandle = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!replacementNameProcess(name)) {
            continue;
        }
        const FileHandle file(openat(folderHandle, name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status {};
        if (!file.isOpen() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != geteuid()) {
            continue;
        }
        // A writer holds its lock until its file is moved or removed, and the
        // kernel releases it when the writer dies.
        if (flock(file.get(), LOCK_EX | LOCK_NB) == 0 &&
            stillNamed(folderHandle, name, file.get())) {
            unlinkat(folderHandle, name.c_str(), 0);
        }
    }
    closedir(dir);
}

}  // namespace orvane
