#include "FileChecks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "CoreForTools.h"
#include "InputFile.h"
#include "platform/DurableFiles.h"
#include "platform/FileWriteError.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <fcntl.h>
#    include <sys/stat.h>
#    include <unistd.h>

#    include <cerrno>
#    include <cstring>
#endif

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;

// The one name of the probe file where a file without a name cannot be
// made.
constexpr const char* kProbeName = ".setconvert-probe";

// A name that no file of anybody else has: the program's, its process and a
// random number.
std::string probeName() {
    std::random_device device;
#ifdef _WIN32
    const auto pid = GetCurrentProcessId();
#else
    const auto pid = getpid();
#endif
    return ".setconvert-probe." + std::to_string(pid) + "." + std::to_string(device());
}

}  // namespace

std::optional<std::string> whyFolderTakesNoFile(const std::string& folder) {
    const fs::path place = systemPath(folder.empty() ? "." : folder);
#ifdef _WIN32
    // Removed when its handle closes, also when the program is killed.
    HANDLE file = CreateFileW((place / probeName()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return systemErrorText(static_cast<int>(GetLastError()));
    }
    CloseHandle(file);
#else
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
    fs::path probe = place / kProbeName;
    for (int attempt = 0; attempt < 2; ++attempt) {
        fd = ::open(probe.c_str(), kFlags, 0600);
        if (fd >= 0 || errno != EEXIST) break;
        struct stat status {};
        if (lstat(probe.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == geteuid() && ::unlink(probe.c_str()) == 0) {
            continue;  // a killed probe's
        }
        // Somebody else's file at the name: one of this run's own.
        probe = place / probeName();
        fd = ::open(probe.c_str(), kFlags, 0600);
        break;
    }
    if (fd < 0) {
        return systemErrorText(errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
#endif
    return std::nullopt;
}

std::optional<std::string> whyFolderCannotBeWritten(const std::string& folder) {
    fs::path existing = pathFromText(folder.empty() ? "." : folder);
    while (entryStatus(existing).kind == EntryKind::Missing && existing.has_parent_path() &&
           existing.parent_path() != existing) {
        existing = existing.parent_path();
    }
    const EntryKind kind = entryStatus(existing).kind;
    if (kind == EntryKind::Missing) {
        return std::nullopt;  // a relative path of folders to make in the current one
    }
    if (kind != EntryKind::Folder) {
        return textOfPath(existing) + " is not a folder";
    }
    return whyFolderTakesNoFile(textOfPath(existing));
}

std::optional<std::string> whyOutputIsInTheWay(const std::string& path) {
    const fs::path output = systemPath(path);
    const EntryKind kind = entryStatus(pathFromText(path)).kind;
    if (kind == EntryKind::Missing) {
        return std::nullopt;
    }
    if (kind == EntryKind::Folder) {
        return "a folder is in the way";
    }
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(output.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return "read-only";
    }
#else
    // As the library takes it: an output with no write permission for
    // anybody is read-only, also for root; one this user may not write is
    // refused with the system's reason.
    struct stat file {};
    if (stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode)) {
        if ((file.st_mode & 0222) == 0) {
            return "read-only";
        }
        if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
            return systemErrorText(errno);
        }
    }
#endif
    return std::nullopt;
}

void makeBackup(const std::string& path, const std::string& backup) {
    try {
        copyToNewFile(path, backup);
    } catch (const FileWriteError& e) {
        throw BackupError("cannot make the backup " + backup + ": " + e.what(), e.diskFull());
    } catch (const std::exception& e) {
        throw BackupError("cannot make the backup " + backup + ": " + e.what(), false);
    }
}

bool isBackupOf(const std::string& backup, const std::string& path) {
    const EntryStatus status = entryStatus(pathFromText(backup), false);
    if (status.kind != EntryKind::Regular || status.link) {
        return false;
    }
    std::ifstream a(systemPath(backup), std::ios::binary);
    std::ifstream b(systemPath(path), std::ios::binary);
    if (!a || !b) {
        return false;
    }
    constexpr std::size_t kChunk = 64 * 1024;
    std::vector<char> x(kChunk);
    std::vector<char> y(kChunk);
    for (;;) {
        a.read(x.data(), static_cast<std::streamsize>(x.size()));
        b.read(y.data(), static_cast<std::streamsize>(y.size()));
        const std::streamsize got = a.gcount();
        if (got != b.gcount() || !std::equal(x.begin(), x.begin() + got, y.begin())) {
            return false;
        }
        if (got == 0 || a.eof() || b.eof()) {
            return a.eof() == b.eof() && !a.bad() && !b.bad();
        }
    }
}

}  // namespace orvane::setconvert
