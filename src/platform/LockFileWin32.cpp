// LockFile on Windows: the working folder's lock is LockFileEx on the first
// byte of a file opened without following a link; a run's lock is a file held
// open and shared with nobody. Windows releases both with the holder's
// handles.
#include <windows.h>

#include "platform/LockFile.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"
#include "platform/Win32Files.h"

namespace orvane {
namespace {

std::string lockFilePath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
        return folder + name;
    }
    return folder + "/" + name;
}

}  // namespace

LockFile LockFile::take(FileHandle::Native, const std::string& folderText, const std::string& name,
                        const std::string& what, const WaitNotice& onWait) {
    const std::string path = lockFilePath(folderText, name);
    FileHandle file(CreateFileW(nativePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
    if (!file.isOpen()) {
        throw cantLock(what, systemErrorText(lastSystemError()));
    }
    DWORD attributes = 0;
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !attributesOf(file.get(), attributes) ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        throw cantLock(what, "its lock is not a regular file");
    }
    // The first byte, exclusively; a synchronous handle waits until granted.
    auto lockFirstByte = [&](DWORD flags) {
        OVERLAPPED at{};
        return LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &at) != 0;
    };
    acquire(
        [&] {
            if (lockFirstByte(LOCKFILE_FAIL_IMMEDIATELY)) {
                return true;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
                throw cantLock(what, systemErrorText(static_cast<int>(error)));
            }
            return false;
        },
        [&] {
            if (!lockFirstByte(0)) {
                throw cantLock(what, systemErrorText(lastSystemError()));
            }
        },
        onWait);
    return LockFile(path, std::move(file));
}

// Windows files are reached by name: `folder` is not used.
std::optional<LockFile> LockFile::createIn(FileHandle::Native, const std::string& path, Made& made,
                                           int& error) {
    made = Made::NameTaken;
    error = 0;
    FileHandle file(CreateFileW(nativePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!file.isOpen()) {
        const DWORD failure = GetLastError();
        if (failure != ERROR_FILE_EXISTS && failure != ERROR_ALREADY_EXISTS) {
            made = Made::Failed;
            error = static_cast<int>(failure);
        }
        return std::nullopt;
    }
    made = Made::Held;
    return LockFile(path, std::move(file));
}

std::optional<LockFile> LockFile::takeIfAbandonedIn(FileHandle::Native, const std::string& path) {
    // A holder shares the file with nobody: this open fails while it lives.
    FileHandle file(CreateFileW(nativePath(path).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD attributes = 0;
    if (!file.isOpen() || !attributesOf(file.get(), attributes) ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return std::nullopt;
    }
    return LockFile(path, std::move(file));
}

void LockFile::removeAndRelease() {
    if (handle_.isOpen()) {
        deleteWhenClosed(handle_.get());
        handle_.close();
    }
}

void LockFile::release() {
    if (handle_.isOpen()) {
        OVERLAPPED at{};
        UnlockFileEx(handle_.get(), 0, 1, 0, &at);
        handle_.close();
    }
}

}  // namespace orvane
