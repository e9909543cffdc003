#include <windows.h>

#include <stdexcept>

#include "platform/FolderLock.h"
#include "platform/HeldFolder.h"
#include "platform/LockWaiting.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"
#include "platform/Win32Files.h"
#include "platform/WorkingFolder.h"

namespace orvane {
namespace {

std::string lockFilePath(const std::string& folder) {
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
        return folder + kWorkingFolderLockName;
    }
    return folder + "/" + kWorkingFolderLockName;
}

}  // namespace

// A Windows lock is its handle alone: the working files are reached by name.
struct FolderLock::SystemState {};

FolderLock::FolderLock(const std::string& folder) : folder_(folder) { lock(folder, {}); }

FolderLock::FolderLock(const HeldFolder& folder, const WaitNotice& onWait)
    : folder_(folder.path()) {
    lock(folder.path(), onWait);
}

void FolderLock::lock(const std::string& folder, const WaitNotice& onWait) {
    FileHandle file(
        CreateFileW(nativePath(lockFilePath(folder)).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.isOpen()) {
        throw cantLock(folder, systemErrorText(lastSystemError()));
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        throw cantLock(folder, "its lock is not a regular file");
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
                throw cantLock(folder, systemErrorText(static_cast<int>(error)));
            }
            return false;
        },
        [&] {
            if (!lockFirstByte(0)) {
                throw cantLock(folder, systemErrorText(lastSystemError()));
            }
        },
        onWait);
    handle_ = std::move(file);
}

void FolderLock::release() {
    if (handle_.isOpen()) {
        OVERLAPPED at{};
        UnlockFileEx(handle_.get(), 0, 1, 0, &at);
        handle_.close();
    }
}

FileHandle::Native FolderLock::heldFolder(const std::string&) { return FileHandle::invalid(); }

FileHandle::Native FolderLock::folderHandle() const { return FileHandle::invalid(); }

std::optional<LockFile> LockFile::create(const std::string& path) {
    FileHandle file(CreateFileW(nativePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (!file.isOpen()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return std::nullopt;
        }
        throw std::runtime_error("can't lock " + path + ": " +
                                 systemErrorText(static_cast<int>(error)));
    }
    return LockFile(path, std::move(file));
}

std::optional<LockFile> LockFile::takeIfAbandoned(const std::string& path) {
    // A holder shares the file with nobody: this open fails while it lives.
    FileHandle file(CreateFileW(nativePath(path).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file.isOpen() || !GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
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

FolderLock::~FolderLock() { release(); }

}  // namespace orvane
