// AppendOnlyFile on Windows: opened with FILE_APPEND_DATA and without
// FILE_WRITE_DATA, never through a link; each append holds a lock that every
// appender takes.
#include <windows.h>

#include "platform/AppendOnlyFile.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"
#include "platform/Win32Files.h"

namespace orvane {

namespace {
constexpr const char* kIsLink = "is a symbolic link";
constexpr const char* kNotRegular = "not a regular file";

// The byte that appenders lock while they append: far beyond the end of any
// log, so that the lock never stands in the way of reading or writing what
// the file holds.
constexpr DWORD kAppendLockOffsetHigh = 0x7FFFFFFF;

HANDLE openForAppending(const std::wstring& native, DWORD access) {
    return CreateFileW(native.c_str(), access | FILE_APPEND_DATA | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// How long an append waits for another appender's lock. Appenders hold it
// for one write; one that was stopped while it held it holds up nobody for
// longer.
constexpr ULONGLONG kAppendLockWaitMs = 2000;

OVERLAPPED appendLockPlace() {
    OVERLAPPED place{};
    place.OffsetHigh = kAppendLockOffsetHigh;
    return place;
}

// Takes the appenders' lock on `file`; false when it could not be had in
// time, or not at all: the append then goes without it.
bool takeAppendLock(HANDLE file) {
    const ULONGLONG deadline = GetTickCount64() + kAppendLockWaitMs;
    for (;;) {
        OVERLAPPED place = appendLockPlace();
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &place)) {
            return true;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) ||
            GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(1);
    }
}
}  // namespace

std::optional<AppendOnlyFile> AppendOnlyFile::open(const std::string& path, std::string& reason) {
    const std::wstring native = nativePath(path);
    if (isDevicePath(native)) {
        reason = kNotRegular;
        return std::nullopt;
    }
    // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts every write
    // at the end. The lock that keeps the appends of processes apart (a
    // system may find the end and write there in two steps, as Wine does)
    // needs a handle that may read; a file that its user may append to but
    // not read, or that a program holds without sharing reading, is appended
    // to without it.
    FileHandle handle(openForAppending(native, FILE_READ_DATA));
    bool locksAppends = true;
    if (!handle.isOpen() &&
        (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION)) {
        handle = FileHandle(openForAppending(native, 0));
        locksAppends = false;
    }
    if (!handle.isOpen()) {
        reason = systemErrorText(lastSystemError());
        return std::nullopt;
    }
    DWORD attributes = 0;
    if (GetFileType(handle.get()) != FILE_TYPE_DISK || !attributesOf(handle.get(), attributes) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        reason = kNotRegular;
        return std::nullopt;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        reason = kIsLink;
        return std::nullopt;
    }
    return AppendOnlyFile(std::move(handle), locksAppends);
}

bool AppendOnlyFile::append(const char* bytes, std::size_t size) {
    const bool locked = locksAppends_ && takeAppendLock(handle_.get());
    const bool written = handle_.writeAll(bytes, size);
    const DWORD error = GetLastError();
    if (locked) {
        OVERLAPPED place = appendLockPlace();
        UnlockFileEx(handle_.get(), 0, 1, 0, &place);
    }
    SetLastError(error);
    return written;
}

}  // namespace orvane
