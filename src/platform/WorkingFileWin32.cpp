// WorkingFile on Windows: the file at the name is opened with OPEN_ALWAYS and
// FILE_FLAG_OPEN_REPARSE_POINT (never through a link), shared for reading
// alone while it is written, written from its start and cut to its length
// with SetEndOfFile. A file that cannot be written through, or that another
// handle keeps from being written (an earlier call that copies it to its
// output shares no writing), is first moved aside under a name of its own and
// removed when its last handle closes: its reader keeps it, and the name takes
// a new file.
#include <windows.h>

#include <exception>
#include <string>

#include "platform/PathText.h"
#include "platform/ReplacementName.h"
#include "platform/SystemError.h"
#include "platform/Win32Files.h"
#include "platform/WorkingFile.h"
#include "platform/WorkingFolder.h"

namespace orvane {
namespace {

constexpr std::size_t kLongestName = 255;  // characters of one element of a path

std::wstring lastElementOf(const std::wstring& path) {
    const std::size_t last = path.find_last_of(L"\\/");
    return last == std::wstring::npos ? path : path.substr(last + 1);
}

// Gives the open file `old` (opened with DELETE access) a name of its own in
// `folder` and has it removed when its last handle closes. The name is
// kOldWorkingFileName, which the folder's lock gives to one writer at a time:
// what a call killed between the move and the removal left there goes when
// the move finds the name taken, so nothing stays behind for good; only while
// a call still reads the file there does the old file take a unique name.
bool moveAside(HANDLE old, const std::wstring& folder) {
    const std::wstring aside = joinNative(folder, kOldWorkingFileName);
    if (renameOpenFile(old, aside) || (DeleteFileW(aside.c_str()) && renameOpenFile(old, aside)) ||
        renameOpenFile(old, joinNative(folder, makeReplacementName()))) {
        deleteWhenClosed(old);
        return true;
    }
    return false;
}

}  // namespace

struct WorkingFile::SystemState {
    std::wstring native;  // the file's path, wide
};

WorkingFile::WorkingFile(FileHandle::Native, std::string path)
    : path_(std::move(path)), system_(std::make_unique<SystemState>()) {
    try {
        system_->native = nativePath(path_);
    } catch (const std::exception& e) {
        fail(FileProblem::CannotCreate, e.what());
        return;
    }
    // NUL, CON, COM1 ... and named pipes are devices, never files on a disk.
    if (isDevicePath(system_->native)) {
        fail(FileProblem::NotRegularFile, "not a regular file");
        return;
    }
    const std::wstring name = lastElementOf(system_->native);
    if (!acceptsName(std::string(name.begin(), name.end()))) {
        return;
    }
    open();
}

WorkingFile::~WorkingFile() {
    if (isOpen() && !committed_) {
        remove();
    }
}

void WorkingFile::failWithSystemError(FileProblem problem) {
    systemError_ = lastSystemError();
    nameTooLong_ = lastElementOf(system_->native).size() > kLongestName;
    fail(problem, nameTooLong_ ? "name too long" : systemErrorText(systemError_));
}

// Opens the file at the name for rewriting, or makes it anew where what
// stands there may not be written through; false, with the last error set,
// when neither can be done now.
bool WorkingFile::createAnew() {
    FileHandle file(CreateFileW(system_->native.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.isOpen()) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(system_->native.c_str());
        SetLastError(attributes != INVALID_FILE_ATTRIBUTES &&
                             (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                         ? ERROR_DIRECTORY
                         : error);
        return false;
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        SetLastError(ERROR_BAD_FILE_TYPE);
        return false;
    }
    // What the file is and how long, without the volume's serial number
    // that GetFileInformationByHandle also asks for (a request to the volume
    // each time, a round trip to another process under Wine).
    FILE_ATTRIBUTE_TAG_INFO kind{};
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &kind, sizeof kind) ||
        !GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard)) {
        return false;
    }
    if ((kind.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || standard.NumberOfLinks > 1) {
        // A link, or a file with another name elsewhere: never written
        // through; the name takes a new file.
        if (!moveAside(file.get(), nativeFolderOf(system_->native))) {
            return false;
        }
        file.close();
        file =
            FileHandle(CreateFileW(system_->native.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.isOpen()) {
            return false;
        }
        standard.EndOfFile.QuadPart = 0;
    }
    oldLength_ = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    handle_ = std::move(file);
    return true;
}

void WorkingFile::open() {
    bool movedAside = false;
    const bool opened = retryWhileHeld([&] {
        if (createAnew()) {
            return true;
        }
        const DWORD error = GetLastError();
        if (!isTransient(error) || movedAside) {
            SetLastError(error);
            return false;
        }
        // Kept from writers by a handle (an earlier call's copy to its
        // output), or read-only: moved aside through a handle that asks for
        // deletion alone, and the name is tried again at once. Another
        // program that holds the file for a moment is waited for.
        const FileHandle old(CreateFileW(
            system_->native.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
            nullptr));
        movedAside = old.isOpen() && moveAside(old.get(), nativeFolderOf(system_->native));
        if (movedAside && createAnew()) {
            return true;
        }
        SetLastError(error);
        return false;
    });
    if (!opened) {
        const DWORD error = GetLastError();
        if (error == ERROR_DIRECTORY) {
            return fail(FileProblem::CannotCreate, "is a folder");
        }
        if (error == ERROR_BAD_FILE_TYPE) {
            return fail(FileProblem::NotRegularFile, "not a regular file");
        }
        failWithSystemError(FileProblem::CannotCreate);
    }
}

bool WorkingFile::commit() {
    if (!writable()) {
        return false;
    }
    // The handle stands at the end of what was written: what the old file
    // held beyond it goes.
    if (oldLength_ > written_ && !SetEndOfFile(handle_.get())) {
        failWithSystemError(FileProblem::CannotWrite);
        return false;
    }
    committed_ = true;
    if (!handle_.close()) {
        failWithSystemError(FileProblem::CannotWrite);
        DeleteFileW(system_->native.c_str());
        return false;
    }
    return true;
}

void WorkingFile::remove() {
    deleteWhenClosed(handle_.get());
    handle_.close();
}

}  // namespace orvane
