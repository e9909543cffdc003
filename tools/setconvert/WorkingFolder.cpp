#include "WorkingFolder.h"

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "CoreForTools.h"
#include "StopRequest.h"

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

// A folder without a lock file is one that a run has only just made, or one
// of a version that kept none: left alone until it is this old.
constexpr auto kLocklessAge = std::chrono::hours(1);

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
                toolkit::removeAbandonedOutputs(toolkit::textOfPath(it->path()));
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
    const fs::path parent = toolkit::systemTemporaryFolder() / kParentName;
    CreateDirectoryW(parent.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(parent.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        throw std::runtime_error("the folder of the runs " + parent.u8string() +
                                 " is not a folder of its own");
    }
    return parent;
}

std::string makePrivateFolder() {
    const fs::path base = runFoldersParent();
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = kFolderPrefix + std::to_string(GetCurrentProcessId()) + "." +
                                 std::to_string(device() % 1000000000u);
        const fs::path folder = base / name;
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            return toolkit::textOfPath(folder);
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    throw std::runtime_error("cannot make a working folder in " + base.u8string());
}

// The run's lock: its file held open, shared with nobody, until the run ends.
HANDLE takeRunLock(const std::string& folder) {
    const fs::path lock = toolkit::pathFromText(folder) / kRunLockName;
    return CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_HIDDEN, nullptr);
}

void releaseRunLock(HANDLE& lock) {
    if (lock != INVALID_HANDLE_VALUE) {
        CloseHandle(lock);
        lock = INVALID_HANDLE_VALUE;
    }
}

// Whether the run of `folder` is gone: its lock file opens, shared with
// nobody; a folder without one counts only when it is old.
bool runIsGone(const fs::path& folder) {
    const fs::path lock = folder / kRunLockName;
    HANDLE file = CreateFileW(lock.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return true;
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    std::error_code error;
    const auto written = fs::last_write_time(folder, error);
    return !error && fs::file_time_type::clock::now() - written > kLocklessAge;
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
    const fs::path parent = toolkit::systemTemporaryFolder() /
                            (std::string(kParentName) + "-" + std::to_string(geteuid()));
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

std::string makePrivateFolder() {
    const fs::path base = runFoldersParent();
    std::string pattern = (base / (std::string(kFolderPrefix) + "XXXXXX")).native();
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (mkdtemp(text.data()) == nullptr) {  // mode 0700
        throw std::runtime_error("cannot make a working folder in " + base.native() + ": " +
                                 std::strerror(errno));
    }
    return text.data();
}

// The run's lock: its file flock'ed until the run ends. It is locked under
// another name and then renamed, so that no other run ever sees it unlocked.
int takeRunLock(const std::string& folder) {
    const std::string locking = folder + "/.setconvert.new";
    const int fd =
        ::open(locking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(locking.c_str(), (folder + "/" + kRunLockName).c_str()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void releaseRunLock(int& lock) {
    if (lock >= 0) {
        ::close(lock);
        lock = -1;
    }
}

bool runIsGone(const fs::path& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        return false;
    }
    const int fd = openat(dir, kRunLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool gone = false;
    if (fd >= 0) {
        struct stat status {};
        gone = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
               flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
    } else if (errno == ENOENT) {
        struct stat status {};
        gone = fstat(dir, &status) == 0 &&
               std::chrono::system_clock::now() -
                       std::chrono::system_clock::from_time_t(status.st_mtime) >
                   kLocklessAge;
    }
    ::close(dir);
    return gone;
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
        fs::create_directories(toolkit::pathFromText(keepIn), error);
        if (!fs::is_directory(toolkit::pathFromText(keepIn), error)) {
            throw std::runtime_error("--keep-working-files " + keepIn + ": cannot make the folder");
        }
        return;
    }
    path_ = makePrivateFolder();
    lock_ = takeRunLock(path_);
#ifdef _WIN32
    const bool locked = lock_ != INVALID_HANDLE_VALUE;
#else
    const bool locked = lock_ >= 0;
#endif
    if (!locked) {
        std::error_code error;
        fs::remove_all(toolkit::pathFromText(path_), error);
        throw std::runtime_error("cannot lock the working folder " + path_);
    }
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
    releaseRunLock(lock_);
    std::error_code error;
    fs::remove_all(toolkit::pathFromText(path_), error);
}

void WorkingFolder::clearAfterFile() const {
    if (keep_ || removed_) {
        return;
    }
    std::error_code error;
    for (fs::directory_iterator it(toolkit::pathFromText(path_), error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename() != kRunLockName) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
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
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        if (hasRunFolderName(it->path().filename().string()) && isOwnRealFolder(*it) &&
            runIsGone(it->path())) {
            removeRunFolder(it->path());
            ++removed;
        }
    }
    return removed;
}

}  // namespace orvane::setconvert
