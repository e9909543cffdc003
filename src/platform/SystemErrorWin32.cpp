// System errors on Windows: GetLastError codes, in the library's words where
// it has its own, else the system's message.
#include <windows.h>

#include <string>

#include "platform/SystemError.h"

namespace orvane {

// The cast to int keeps the code's bits, so the casts back to DWORD below restore it.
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
    // ALLOCATE_BUFFER makes the call store the address of its own buffer in `text`, hence the cast
    // of &text; IGNORE_INSERTS leaves placeholders such as %1 alone, since no arguments are
    // passed.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : std::string();
    // The buffer comes from LocalAlloc, so it is released with LocalFree once copied.
    if (text != nullptr) {
        LocalFree(text);
    }
    // System texts usually end in a full stop and a line break: "The handle is invalid.\r\n" loses
    // its last three characters here.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    // An empty message, as after a failed lookup, still gives the number: "system error 1234".
    return message.empty() ? "system error " + std::to_string(error) : message;
}

}  // namespace orvane
