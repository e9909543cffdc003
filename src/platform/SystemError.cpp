/*
 * Reads the error number of a failed system call and turns it into a message or a disk-full
 * answer, with one set of functions built for Windows and one for POSIX. The number travels as a
 * plain int, so a caller must fetch it before any further call, cleanup included, can overwrite
 * it. Codes with fixed words are matched first, and the system's text serves for the rest.
 */
#include "platform/SystemError.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#    include <windows.h>
#endif

namespace orvane {

#ifdef _WIN32

int lastSystemError() { return static_cast<int>(GetLastError()); }

bool isDiskFull(int error) {
    const auto code = static_cast<DWORD>(error);
    return code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
}

std::string systemErrorText(int error) {
    switch (static_cast<DWORD>(error)) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "no such file or folder";
        case ERROR_ACCESS_DENIED:
            return "permission denied";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "in use by another program";
        case ERROR_FILENAME_EXCED_RANGE:
            return "name too long";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "disk full";
        case ERROR_WRITE_PROTECT:
            return "read-only file system";
        case ERROR_DIRECTORY:
            return "is a folder";
        default:
            break;
    }
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in `text`, hence the cast
    // of its address and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 alone, as no
    // arguments are passed.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string();
    if (text != nullptr) {
        LocalFree(text);
    }
    // System messages end in a full stop and a line break: "The handle is invalid.\r\n" becomes
    // "The handle is invalid".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "system error " + std::to_string(error) : message;
}

#else

int lastSystemError() { return errno; }

// A used-up quota counts as full here, though systemErrorText() words it differently.
bool isDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

std::string systemErrorText(int error) {
    switch (error) {
        case ENOENT:
            return "no such file or folder";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENAMETOOLONG:
            return "name too long";
        case ENOSPC:
            return "disk full";
        case EDQUOT:
            return "disk quota exceeded";
        case EFBIG:
            return "file too large";
        case EISDIR:
            return "is a folder";
        case ENOTDIR:
            return "a part of the path is not a folder";
        case EROFS:
            return "read-only file system";
        case EIO:
            return "input/output error";
        default:
            return std::strerror(error);
    }
}

#endif

}  // namespace orvane
