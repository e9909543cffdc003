// The file system module on Linux and other POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/FileHandle.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/ReplacementName.h"
#include "platform/SharedFolder.h"
#include "platform/SystemError.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// The one name of the probe file where a file without a name cannot be
// made.
constexpr const char* kProbeName = ".~sfc.probe";

// Flushes the folder `folder` to the disk; false with `error` when it
// cannot.
bool flushFolder(const std::string& folder, std::string& error) {
    const FileHandle handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.isOpen() || fsync(handle.get()) != 0) {
        error = "made, but not known to be on the disk: " + folder + " could not be flushed (" +
                systemErrorText(errno) + ")";
        return false;
    }
    return true;
}

EntryKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::Regular;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    return EntryKind::Other;
}

}  // namespace

fs::path systemPath(const fs::path& path) { return path; }

fs::path systemPath(const std::string& text) { return fs::path(text); }

EntryStatus entryStatus(const fs::path& path, bool followLinks) {
    EntryStatus status;
    struct stat found {};
    if (lstat(path.c_str(), &found) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            status.kind = EntryKind::Unreadable;
            status.error = systemErrorText(errno);
        }
        return status;
    }
    status.link = S_ISLNK(found.st_mode);
    if (status.link && followLinks && stat(path.c_str(), &found) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            status.kind = EntryKind::Unreadable;
            status.error = systemErrorText(errno);
        }
        return status;  // a link to nothing
    }
    status.kind = status.link && !followLinks ? EntryKind::Other : kindOf(found.st_mode);
    status.mine = found.st_uid == geteuid();
    return status;
}

std::vector<fs::path> namesIn(const fs::path& folder, std::string& error) {
    std::vector<fs::path> names;
    // Through a FileHandle, so that the folder never takes descriptor 0 to 2.
    FileHandle opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = opened.isOpen() ? fdopendir(opened.get()) : nullptr;
    if (dir == nullptr) {
        error = systemErrorText(errno);
        return names;
    }
    opened.release();  // closedir closes it
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) error = systemErrorText(errno);
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool putFolderOnDisk(const std::string& folder, std::string& error) {
    const std::string place = folder.empty() ? "." : folder;
    const FileHandle handle(::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.isOpen() || fsync(handle.get()) != 0) {
        error = place + " could not be flushed (" + systemErrorText(errno) + ")";
        return false;
    }
    return true;
}

bool makeFolders(const std::string& folder, std::string& error) {
    std::string target = folder.empty() ? "." : folder;
    while (target.size() > 1 && target.back() == '/') {
        target.pop_back();
    }
    // The folders to make, the last one first.
    std::vector<std::string> missing;
    struct stat status {};
    for (std::string at = target;;) {
        if (stat(at.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode)) {
                error = at + " is not a folder";
                return false;
            }
            break;
        }
        if (errno != ENOENT) {
            error = systemErrorText(errno);
            return false;
        }
        missing.push_back(at);
        const std::string parent = split(at).folder;
        if (parent == at) {
            break;
        }
        at = parent;
    }
    // A flush that fails does not stop the making: the folders stand, not
    // known to be on the disk, and the first such failure is told.
    std::string unflushed;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
            error = systemErrorText(errno);
            return false;
        }
        std::string why;
        if (!flushFolder(split(*it).folder, why) && unflushed.empty()) {
            unflushed = why;
        }
    }
    if (!missing.empty() && (stat(target.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
        error = target + " is not a folder";
        return false;
    }
    error = unflushed;
    return unflushed.empty();
}

bool makeNewFolder(const std::string& folder, std::string& error) {
    if (mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    error = errno == EEXIST ? std::string() : systemErrorText(errno);
    return false;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

bool sameFile(const std::string& a, const std::string& b) {
    const std::optional<FileIdentity> x = fileIdentity(a);
    return x && x == fileIdentity(b);
}

std::optional<std::string> whyFolderTakesNoFile(const std::string& folder) {
    const std::string place = folder.empty() ? "." : folder;
    // A file without a name, which nothing can leave behind; where the file
    // system makes none, a file of the probe's one name, which the next
    // probe of the folder removes when a killed one left it.
    int fd = ::open(place.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return std::nullopt;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return systemErrorText(errno);
    }
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    std::string probe = place + "/" + kProbeName;
    for (int attempt = 0; attempt < 2; ++attempt) {
        fd = ::open(probe.c_str(), kFlags, 0600);
        if (fd >= 0 || errno != EEXIST) break;
        struct stat status {};
        if (lstat(probe.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == geteuid() && ::unlink(probe.c_str()) == 0) {
            continue;  // a killed probe's
        }
        // Somebody else's file at the name: one of this process's own.
        probe = place + "/" + makeReplacementName();
        fd = ::open(probe.c_str(), kFlags, 0600);
        break;
    }
    if (fd < 0) {
        return systemErrorText(errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

std::optional<std::string> whyFileIsNotWritable(const std::string& path) {
    struct stat file {};
    if (stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) {
        return std::nullopt;
    }
    if ((file.st_mode & 0222) == 0) {
        return "read-only";
    }
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return systemErrorText(errno);
    }
    return std::nullopt;
}

bool fileNamesIgnoreCase() { return false; }

std::string fileNameKey(const std::string& name) { return name; }

std::optional<std::vector<fs::path>> filesMatching(const std::string&) { return std::nullopt; }

}  // namespace orvane
