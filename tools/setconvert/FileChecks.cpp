#include "FileChecks.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "CoreForTools.h"
#include "InputFile.h"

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

#ifdef _WIN32

struct FileIdentity {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
};

std::optional<FileIdentity> identityOf(const std::string& path) {
    HANDLE file = CreateFileW(systemPath(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                        information.nFileIndexLow};
}

#endif

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
#ifdef _WIN32
    const auto x = identityOf(a);
    const auto y = identityOf(b);
    return x && y && x->volume == y->volume && x->high == y->high && x->low == y->low;
#else
    struct stat x {};
    struct stat y {};
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
#endif
}

std::optional<std::string> whyFolderTakesNoFile(const std::string& folder) {
    const fs::path probe = systemPath(folder.empty() ? "." : folder) / probeName();
#ifdef _WIN32
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return toolkit::systemErrorText(static_cast<int>(GetLastError()));
    }
    CloseHandle(file);
#else
    const int fd =
        ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return toolkit::systemErrorText(errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
#endif
    return std::nullopt;
}

std::optional<std::string> whyFolderCannotBeWritten(const std::string& folder) {
    fs::path existing = toolkit::pathFromText(folder.empty() ? "." : folder);
    while (entryStatus(existing).kind == EntryKind::Missing && existing.has_parent_path() &&
           existing.parent_path() != existing) {
        existing = existing.parent_path();
    }
    const EntryKind kind = entryStatus(existing).kind;
    if (kind == EntryKind::Missing) {
        return std::nullopt;  // a relative path of folders to make in the current one
    }
    if (kind != EntryKind::Folder) {
        return toolkit::textOfPath(existing) + " is not a folder";
    }
    return whyFolderTakesNoFile(toolkit::textOfPath(existing));
}

std::optional<std::string> whyOutputIsInTheWay(const std::string& path) {
    const fs::path output = systemPath(path);
    const EntryKind kind = entryStatus(toolkit::pathFromText(path)).kind;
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
            return toolkit::systemErrorText(errno);
        }
    }
#endif
    return std::nullopt;
}

void makeBackup(const std::string& path, const std::string& backup) {
    auto fail = [&backup](const std::string& why, int error = 0) {
        return BackupError("cannot make the backup " + backup + ": " + why,
                           error != 0 && toolkit::isDiskFull(error));
    };
    // Copied through one buffer, whatever the file's size.
    constexpr std::size_t kChunk = 64 * 1024;
    std::vector<char> chunk(kChunk);
#ifdef _WIN32
    HANDLE in = CreateFileW(systemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) throw fail("cannot read " + path);
    HANDLE out = CreateFileW(systemPath(backup).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        CloseHandle(in);
        throw fail(error == ERROR_FILE_EXISTS ? "it exists"
                                              : toolkit::systemErrorText(static_cast<int>(error)),
                   static_cast<int>(error));
    }
    std::string why;
    DWORD error = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
            why = "cannot read " + path;
            break;
        }
        if (got == 0) break;
        DWORD written = 0;
        if (!WriteFile(out, chunk.data(), got, &written, nullptr) || written != got) {
            error = GetLastError();
            break;
        }
    }
    if (why.empty() && error == 0 && !FlushFileBuffers(out)) error = GetLastError();
    CloseHandle(in);
    CloseHandle(out);
    if (!why.empty() || error != 0) {
        DeleteFileW(systemPath(backup).c_str());
        throw why.empty()
            ? fail(toolkit::systemErrorText(static_cast<int>(error)), static_cast<int>(error))
            : fail(why);
    }
#else
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw fail("cannot read " + path);
    const int out =
        ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        throw fail(error == EEXIST ? "it exists" : toolkit::systemErrorText(error), error);
    }
    struct stat original {};
    if (fstat(in, &original) == 0) {
        (void)fchmod(out, original.st_mode & 07777);
    }
    std::string why;
    int error = 0;
    for (bool end = false; !end && why.empty() && error == 0;) {
        const ssize_t got = ::read(in, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = "cannot read " + path;
        } else if (got == 0) {
            end = true;
        }
        for (std::size_t done = 0; got > 0 && done < static_cast<std::size_t>(got);) {
            const ssize_t put =
                ::write(out, chunk.data() + done, static_cast<std::size_t>(got) - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                error = put < 0 ? errno : ENOSPC;
                break;
            }
            done += static_cast<std::size_t>(put);
        }
    }
    if (why.empty() && error == 0 && fsync(out) != 0) error = errno;
    ::close(in);
    ::close(out);
    if (!why.empty() || error != 0) {
        ::unlink(backup.c_str());
        throw why.empty() ? fail(toolkit::systemErrorText(error), error) : fail(why);
    }
    const std::string folder = toolkit::textOfPath(systemPath(backup).parent_path());
    const int dir =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)fsync(dir);
        ::close(dir);
    }
#endif
}

}  // namespace orvane::setconvert
