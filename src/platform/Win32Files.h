#pragma once

// What the platform layer's Windows code does with open files, beside their
// paths (never included elsewhere; the .cpp is built for Windows only).

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// Marks an open file (a HANDLE opened with DELETE access) to be removed when
// its last handle closes.
bool deleteWhenClosed(void* file);

// Gives the open file `file` (opened with DELETE access) the new name `path`
// in its folder; `replace` replaces a file that stands there.
bool renameOpenFile(HANDLE file, const std::wstring& path, bool replace = false);

// The attributes of the open file `file` (FILE_ATTRIBUTE_*), without the
// volume's serial number that GetFileInformationByHandle also asks for: a
// request to the volume each time, which Wine sends to its mount manager in
// another process. False when they cannot be had.
bool attributesOf(HANDLE file, DWORD& attributes);

// The file index of the open file `file` (the system's number of the file
// on its volume), also without asking for the volume's serial number;
// nothing when it cannot be had. Two names in one folder, each opened
// without following a link, are the same file exactly when their indexes
// are equal.
std::optional<std::uint64_t> fileIndexOf(HANDLE file);

// Whether `error` is one with which an open, move or replace fails while
// another program has the file open for a moment.
bool isTransient(DWORD error);

// How long, in milliseconds, an operation that another program holds up for a
// moment (a virus scanner, the search indexer) is tried again.
inline constexpr ULONGLONG kRetryMilliseconds = 1000;

// Tries `operation` until it succeeds, for about a second while another
// program holds a file for a moment. False, with the last error set, when it
// failed for good.
template <typename Operation>
bool retryWhileHeld(const Operation& operation) {
    constexpr DWORD kFirstPause = 10;
    constexpr DWORD kLongestPause = 100;
    const ULONGLONG deadline = GetTickCount64() + kRetryMilliseconds;
    DWORD pause = kFirstPause;
    while (!operation()) {
        const DWORD error = GetLastError();
        if (!isTransient(error) || GetTickCount64() >= deadline) {
            SetLastError(error);
            return false;
        }
        Sleep(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
    return true;
}

}  // namespace orvane
