// WorkingFile on Linux and other POSIX systems: the file at the name is
// opened with O_NOFOLLOW and without O_TRUNC relative to the held working
// folder, checked on what was opened (a regular file of the user's with no
// other name, which no earlier call still reads: it holds flock's shared lock
// while it copies the file to its output), written from its start and cut to
// its length with ftruncate. Rewriting keeps the file's inode: no inode is
// freed and allocated again for each step, which on ext4 makes parallel
// conversions wait on the inode allocator.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/PosixFiles.h"
#include "platform/SystemError.h"
#include "platform/WorkingFile.h"

namespace orvane {
namespace {

constexpr mode_t kPrivateMode = 0600;  // working files hold a customer's settings
constexpr int kRewriteFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool isSpecialFile(mode_t mode) {
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

}  // namespace

struct WorkingFile::SystemState {
    FileHandle ownFolder;  // the folder, when it was opened by its text
    int folder = -1;       // the folder of the file: the caller's or ownFolder
    std::string name;      // the file's name in it
};

WorkingFile::WorkingFile(FileHandle::Native folder, std::string path)
    : path_(std::move(path)), system_(std::make_unique<SystemState>()) {
    const std::size_t last = path_.find_last_of('/');
    system_->name = last == std::string::npos ? path_ : path_.substr(last + 1);
    if (!acceptsName(system_->name)) {
        return;
    }
    system_->folder = folder;
    if (folder == FileHandle::invalid()) {
        const std::string folderText = last == std::string::npos ? "."
                                       : last == 0               ? "/"
                                                                 : path_.substr(0, last);
        system_->ownFolder =
            FileHandle(::open(folderText.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!system_->ownFolder.isOpen()) {
            failWithSystemError(FileProblem::CannotCreate);
            return;
        }
        system_->folder = system_->ownFolder.get();
    }
    open();
}

WorkingFile::~WorkingFile() {
    if (isOpen() && !committed_) {
        remove();
    }
}

void WorkingFile::failWithSystemError(FileProblem problem) {
    systemError_ = lastSystemError();
    nameTooLong_ = systemError_ == ENAMETOOLONG;
    fail(problem, systemErrorText(systemError_));
}

void WorkingFile::open() {
    const char* name = system_->name.c_str();
    FileHandle file(openat(system_->folder, name, kRewriteFlags));
    if (!file.isOpen()) {
        if (errno == ENOENT) {
            createAnew();
            return;
        }
        if (errno == ELOOP || errno == EACCES || errno == EPERM) {
            // A link planted at the name, or a file that may not be written
            // (made read-only), goes as a name.
            if (unlinkat(system_->folder, name, 0) != 0 && errno != ENOENT) {
                return failWithSystemError(FileProblem::CannotCreate);
            }
            createAnew();
            return;
        }
        if (errno == EISDIR) {
            return fail(FileProblem::CannotCreate, "is a folder");
        }
        if (errno == ENXIO) {
            return fail(FileProblem::NotRegularFile, "not a regular file");  // a FIFO
        }
        return failWithSystemError(FileProblem::CannotCreate);
    }
    struct stat status {};
    if (fstat(file.get(), &status) != 0) {
        return failWithSystemError(FileProblem::CannotCreate);
    }
    if (isSpecialFile(status.st_mode)) {
        return fail(FileProblem::NotRegularFile, "not a regular file");
    }
    // A file with another name elsewhere or of another user is not written
    // through, nor one that an earlier call still copies to its output (it
    // holds the shared lock): the name gets a new file, and a reader keeps
    // the old one.
    int locked = -1;
    while ((locked = flock(file.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_uid != geteuid() ||
        locked != 0) {
        file.close();
        if (unlinkat(system_->folder, name, 0) != 0 && errno != ENOENT) {
            return failWithSystemError(FileProblem::CannotCreate);
        }
        createAnew();
        return;
    }
    oldLength_ = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    handle_ = std::move(file);
}

// Creates the file where no file stands at the name (any more); false, with
// problem() set, when it cannot be.
bool WorkingFile::createAnew() {
    FileHandle file(openat(system_->folder, system_->name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                           kPrivateMode));
    if (!file.isOpen()) {
        if (errno == EEXIST) {
            // Only this call may write in the folder now: what appeared was
            // put there by the user, past the folder's lock.
            fail(FileProblem::CannotCreate,
                 "no free name for a new file: something else took its place");
            return false;
        }
        failWithSystemError(FileProblem::CannotCreate);
        return false;
    }
    oldLength_ = 0;
    handle_ = std::move(file);
    return true;
}

bool WorkingFile::commit() {
    if (!writable()) {
        return false;
    }
    // What the old file held beyond the new length goes.
    if (oldLength_ > written_ && ftruncate(handle_.get(), static_cast<off_t>(written_)) != 0) {
        failWithSystemError(FileProblem::CannotWrite);
        return false;
    }
    committed_ = true;
    if (!handle_.close()) {
        // The folder's lock still gives the name to this call alone.
        failWithSystemError(FileProblem::CannotWrite);
        (void)unlinkat(system_->folder, system_->name.c_str(), 0);
        return false;
    }
    return true;
}

void WorkingFile::remove() {
    if (handle_.isOpen() && stillNamed(system_->folder, system_->name, handle_.get())) {
        (void)unlinkat(system_->folder, system_->name.c_str(), 0);
    }
    handle_.close();
}

}  // namespace orvane
