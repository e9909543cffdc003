#pragma once

#include <string>

namespace orvane {

// The error number of the last failed system call of this thread: errno, or
// GetLastError() on Windows.
int lastSystemError();

// A short text for a system error number, in the words of the library's own
// messages for the errors a user can act on ("no such file or folder",
// "permission denied", "name too long", "disk full", "is a folder",
// "read-only file system", ...); the system's own text for any other.
std::string systemErrorText(int error);

// Whether `error` says that the disk or the user's quota is full: ENOSPC,
// EDQUOT; ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL on Windows.
bool isDiskFull(int error);

}  // namespace orvane
