#include "WorkingFolder.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "CoreForTools.h"
#include "StopRequest.h"
#include "platform/PathText.h"
#include "platform/ReplacementFile.h"
#include "platform/SystemError.h"
#include "platform/TemporaryFolder.h"

#ifndef _WIN32
#    include <fcntl.h>
#    include <sys/file.h>
#    include <sys/stat.h>
#    include <unistd.h>

#    include <cerrno>
#    include <cstring>
#endif

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderPrefix = "run.";

// The folder in the system temporary folder that holds the runs' folders, so
// that a run finds those of runs that are gone without listing the system
// temporary folder, which may hold any number of files.
constexpr const char* kParentName = "setconvert";

// A run's lock lies beside its folder, named after it: it is made and held
// before the folder, and goes after it, so that no moment of a live run
// leaves its folder without a held lock, and a folder whose lock is free or
// missing is a dead run's, whenever the run was killed.
constexpr const char* kLockSuffix = ".lock";

// Exactly the names a run gives its folder: "run." and six letters or digits
// (mkdtemp's) on Linux, "run.<process>.<number>" on Windows, so that nothing
// else is ever taken for one.
bool hasRunFolderName(const std::string& name) {
    const std::string prefix = kFolderPrefix;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    const std::string rest = name.substr(prefix.size());
#ifdef _WIN32
    const std::size_t dot = rest.find('.');
    auto digits = [](const std::string& text) {
        return !text.empty() && text.size() <= 10 &&
               text.find_first_not_of("0123456789") == std::string::npos;
    };
    return dot != std::string::npos && digits(rest.substr(0, dot)) && digits(rest.substr(dot + 1));
#else
    return rest.size() == 6 &&
           rest.find_first_not_of(
               "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") ==
               std::string::npos;
#endif
}

// Removes what a run left in `folder`: the new files of outputs it was
// writing (their records lie in the conversions' working folder there), then
// the folder.
void removeRunFolder(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            try {
                orvane::removeAbandonedOutputs(textOfPath(it->path()));
            } catch (const std::exception&) {
                // A name outside the code page: nothing of ours.
            }
        }
    }
    fs::remove_all(folder, error);
}

#ifdef _WIN32

// The user's temporary folder is the user's alone already; the parent must
// be a real folder, not a link to somewhere else.
fs::path runFoldersParent() {
    const fs::path parent = systemTemporaryFolder() / kParentName;
    CreateDirectoryW(parent.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(parent.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        throw std::runtime_error("the folder of the runs " + parent.u8string() +
                                 " is not a folder of its own");
    }
    return parent;
}

// The run's folder and its lock beside it: the lock file is made first and
// held open, shared with nobody, until the run ends; then the folder.
std::string makeLockedRunFolder(HANDLE& lock) {
    const fs::path base = runFoldersParent();
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = kFolderPrefix + std::to_string(GetCurrentProcessId()) + "." +
                                 std::to_string(device() % 1000000000u);
        const fs::path folder = base / name;
        const fs::path lockFile = base / (name + kLockSuffix);
        HANDLE held = CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            throw std::runtime_error("cannot lock a working folder in " + base.u8string() + ": " +
                                     systemErrorText(static_cast<int>(GetLastError())));
        }
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            lock = held;
            return textOfPath(folder);
        }
        const DWORD error = GetLastError();
        CloseHandle(held);
        DeleteFileW(lockFile.c_str());
        if (error != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("cannot make a working folder in " + base.u8string());
}

void releaseRunLock(HANDLE& lock, const std::string& folder) {
    if (lock != INVALID_HANDLE_VALUE) {
        CloseHandle(lock);
        lock = INVALID_HANDLE_VALUE;
        DeleteFileW((pathFromText(folder + kLockSuffix)).c_str());
    }
}

// Whether the run of `folder` is gone, and the lock that says so held until
// it goes (`held`; none for a folder without a lock). A run's lock opens,
// shared with nobody, only once its run is gone; a folder with no lock at
// either place is a dead run's. The lock inside the folder is that of runs
// of earlier versions.
bool runIsGone(const fs::path& folder, HANDLE& held) {
    held = INVALID_HANDLE_VALUE;
    for (const bool inside : {false, true}) {
        const fs::path lock = inside ? folder / kRunLockName : fs::path(folder.native() + L".lock");
        HANDLE file = CreateFileW(lock.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_NOT_FOUND) continue;
            return false;
        }
        if (inside) {
            CloseHandle(file);
        } else {
            held = file;
        }
        return true;
    }
    return true;
}

// Removes the lock held for a gone run (`held`, from runIsGone).
void removeGoneLock(HANDLE held, const fs::path&) {
    if (held != INVALID_HANDLE_VALUE) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle(held, FileDispositionInfo, &disposition, sizeof disposition);
        CloseHandle(held);
    }
}

bool isOwnRealFolder(const fs::directory_entry& entry) {
    const DWORD attributes = GetFileAttributesW(entry.path().c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

#else

// "setconvert-<uid>" in the system temporary folder: made 0700 when missing,
// used only when it is a real folder of the effective user that nobody else
// may enter, as the library takes its working folder.
fs::path runFoldersParent() {
    const fs::path parent =
        systemTemporaryFolder() / (std::string(kParentName) + "-" + std::to_string(geteuid()));
    const bool made = ::mkdir(parent.c_str(), 0700) == 0;
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status {};
    const bool usable = fd >= 0 && fstat(fd, &status) == 0 && status.st_uid == geteuid() &&
                        (made || (status.st_mode & 0077) == 0);
    if (fd >= 0 && made) {
        (void)fchmod(fd, 0700);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (!usable) {
        throw std::runtime_error("the folder of the runs " + parent.native() +
                                 " is not a private folder of this user");
    }
    return parent;
}

// True while `name` in `folder` still names the file open as `fd`.
bool stillNamed(const std::string& path, int fd) {
    struct stat named {};
    struct stat opened {};
    return lstat(path.c_str(), &named) == 0 && fstat(fd, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// The run's folder and its lock beside it: the lock file is made and flock'ed
// first (and still its name once locked: a clean-up may take an unlocked one
// for a dead run's), then the folder, mode 0700.
std::string makeLockedRunFolder(int& lock) {
    const fs::path base = runFoldersParent();
    constexpr const char* kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = kFolderPrefix;
        for (int i = 0; i < 6; ++i) name += kLetters[device() % 62];
        const std::string folder = (base / name).native();
        const std::string lockFile = folder + kLockSuffix;
        const int fd =
            ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw std::runtime_error("cannot lock a working folder in " + base.native() + ": " +
                                     systemErrorText(errno));
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::unlink(lockFile.c_str());
            ::close(fd);
            throw std::runtime_error("cannot lock the working folder " + folder + ": " +
                                     systemErrorText(error));
        }
        if (!stillNamed(lockFile, fd)) {
            ::close(fd);
            continue;
        }
        if (::mkdir(folder.c_str(), 0700) == 0) {
            lock = fd;
            return folder;
        }
        const int error = errno;
        ::unlink(lockFile.c_str());
        ::close(fd);
        if (error != EEXIST) {
            throw std::runtime_error("cannot make a working folder in " + base.native() + ": " +
                                     systemErrorText(error));
        }
    }
    throw std::runtime_error("cannot make a working folder in " + base.native());
}

// The lock goes after the folder, and is released last.
void releaseRunLock(int& lock, const std::string& folder) {
    if (lock >= 0) {
        const std::string lockFile = folder + kLockSuffix;
        if (stillNamed(lockFile, lock)) {
            ::unlink(lockFile.c_str());
        }
        ::close(lock);
        lock = -1;
    }
}

// Whether the run of `folder` is gone, and the lock that says so held until
// it goes (`held`; -1 for a folder without a lock). A run's lock can be had
// only once its run is gone; a folder with no lock at either place is a dead
// run's. The lock inside the folder is that of runs of earlier versions.
bool runIsGone(const fs::path& folder, int& held) {
    held = -1;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    const std::string beside = folder.native() + kLockSuffix;
    bool gone = true;
    for (const bool inside : {false, true}) {
        const int fd =
            inside ? openat(dir, kRunLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                   : ::open(beside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            gone = false;
            break;
        }
        struct stat status {};
        gone = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
               flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (gone && !inside) {
            held = fd;
        } else {
            ::close(fd);
        }
        break;
    }
    ::close(dir);
    return gone;
}

// Removes the lock held for a gone run (`held`, from runIsGone) beside
// `folder`.
void removeGoneLock(int held, const fs::path& folder) {
    if (held >= 0) {
        const std::string lockFile = folder.native() + kLockSuffix;
        if (stillNamed(lockFile, held)) {
            ::unlink(lockFile.c_str());
        }
        ::close(held);
    }
}

bool isOwnRealFolder(const fs::directory_entry& entry) {
    struct stat status {};
    return lstat(entry.path().c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == geteuid();
}

#endif

}  // namespace

WorkingFolder::WorkingFolder(const std::string& keepIn) {
    if (!keepIn.empty()) {
        keep_ = true;
        path_ = keepIn;
        std::error_code error;
        fs::create_directories(pathFromText(keepIn), error);
        if (!fs::is_directory(pathFromText(keepIn), error)) {
            throw std::runtime_error("--keep-working-files " + keepIn + ": cannot make the folder");
        }
        return;
    }
    path_ = makeLockedRunFolder(lock_);
    setAbortCleanup([this] { remove(); });
}

// The folder goes with the file in hand held, so that an abort (a second
// Ctrl-C, SIGTERM) that comes meanwhile waits until it is gone.
WorkingFolder::~WorkingFolder() {
    const FileInHand inHand;
    setAbortCleanup({});
    remove();
}

void WorkingFolder::remove() {
    if (keep_ || removed_) {
        return;
    }
    removed_ = true;
    std::error_code error;
    fs::remove_all(pathFromText(path_), error);
    releaseRunLock(lock_, path_);
}

void WorkingFolder::clearAfterFile() const {
    if (keep_ || removed_) {
        return;
    }
    std::error_code error;
    for (fs::directory_iterator it(pathFromText(path_), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

int removeAbandonedRunFolders() {
    int removed = 0;
    std::error_code error;
    fs::path base;
    try {
        base = runFoldersParent();
    } catch (const std::exception&) {
        return 0;  // not ours: nothing in it is removed
    }
    std::vector<fs::path> strayLocks;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string suffix = kLockSuffix;
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            hasRunFolderName(name.substr(0, name.size() - suffix.size()))) {
            strayLocks.push_back(base / name.substr(0, name.size() - suffix.size()));
            continue;
        }
        if (!hasRunFolderName(name) || !isOwnRealFolder(*it)) {
            continue;
        }
#ifdef _WIN32
        HANDLE held = INVALID_HANDLE_VALUE;
#else
        int held = -1;
#endif
        if (runIsGone(it->path(), held)) {
            removeRunFolder(it->path());
            removeGoneLock(held, it->path());
            ++removed;
        }
    }
    // The lock of a run killed before it made its folder, or after the
    // folder went: removed once nobody holds it.
    for (const fs::path& folder : strayLocks) {
        std::error_code missing;
        if (!fs::exists(folder, missing)) {
#ifdef _WIN32
            HANDLE held = INVALID_HANDLE_VALUE;
            if (runIsGone(folder, held)) removeGoneLock(held, folder);
#else
            const int fd = ::open((folder.native() + kLockSuffix).c_str(),
                                  O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            struct stat status {};
            if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                status.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0) {
                removeGoneLock(fd, folder);
            } else if (fd >= 0) {
                ::close(fd);
            }
#endif
        }
    }
    return removed;
}

}  // namespace orvane::setconvert
