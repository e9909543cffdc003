#include "platform/WorkingFolder.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/PathText.h"
#include "platform/SystemError.h"
#include "platform/TemporaryFolder.h"

#ifdef _WIN32
#    include <windows.h>

#    include "platform/NativePath.h"
#else
#    include <fcntl.h>
#    include <sys/stat.h>
#    include <unistd.h>

#    include <cerrno>

#    include "platform/FileHandle.h"
#endif

namespace orvane {
namespace {

constexpr const char* kFolderName = "OrvaneSettingsFileConverter";

std::runtime_error unusable(const std::string& folder, const std::string& what) {
    return std::runtime_error("working folder " + folder + ": " + what);
}

#ifndef _WIN32

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kOthersBits = 0077;

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

#endif

}  // namespace

std::string privateWorkingFolder() { return privateWorkingFolder(systemTemporaryFolder()); }

bool isReservedWorkingName(const std::string& name) {
    return name == kWorkingFolderLockName || name == kNewWorkingFileName ||
           name == kOutputRecordsFolderName;
}

#ifdef _WIN32

std::string privateWorkingFolder(const std::filesystem::path& temporaryFolder) {
    std::string folder = textOfPath(temporaryFolder);
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    folder += kFolderName;
    const std::wstring native = nativePath(folder);
    if (!CreateDirectoryW(native.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        throw unusable(folder, "can't be made: " + systemErrorText(lastSystemError()));
    }
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        throw unusable(folder, systemErrorText(lastSystemError()));
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        throw unusable(folder, "is a link, not a folder");
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        throw unusable(folder, "is not a folder");
    }
    return folder + '\\';
}

#else

std::string privateWorkingFolder(const std::filesystem::path& temporaryFolder) {
    std::string folder = temporaryFolder.native();
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder != "/") {
        folder += '/';
    }
    folder += std::string(kFolderName) + "-" + std::to_string(geteuid());

    const bool made = mkdir(folder.c_str(), kPrivateFolderMode) == 0;
    if (!made && errno != EEXIST) {
        throw unusable(folder, "can't be made: " + systemErrorText(errno));
    }
    const FileHandle handle(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!handle.isOpen()) {
        const int error = errno;
        if (lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            throw unusable(folder, "is a symbolic link, not a folder");
        }
        if (error == ENOTDIR) {
            throw unusable(folder, "is not a folder");
        }
        throw unusable(folder, systemErrorText(error));
    }
    if (fstat(handle.get(), &status) != 0) {
        throw unusable(folder, systemErrorText(errno));
    }
    if (status.st_uid != geteuid()) {
        throw unusable(folder,
                       "belongs to another user (uid " + std::to_string(status.st_uid) + ")");
    }
    // A folder the process made itself gets its mode whatever the umask took
    // from it.
    if (made && (status.st_mode & 07777) != kPrivateFolderMode) {
        (void)fchmod(handle.get(), kPrivateFolderMode);
    } else if ((status.st_mode & kOthersBits) != 0) {
        throw unusable(folder, "is open to other users (mode " + octal(status.st_mode) + ")");
    }
    return folder;
}

#endif

}  // namespace orvane
