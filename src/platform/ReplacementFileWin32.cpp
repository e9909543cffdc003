// ReplacementFile on Windows: the new file is created with CREATE_NEW (which
// fails on any name that exists, a link included) and shared for reading only
// while it is written, so that no clean-up of another call can delete it.
// The new file takes the name of the target with one rename that replaces
// what is there (MoveFileExW), a single rename on the disk: a process killed at
// any moment leaves the old file or the new one at the target, never neither
// (ReplaceFileW may remove the old file before it moves the new one in). An
// existing output's attributes and security descriptor (owner, group, access
// list) are first given to the new file, as ReplaceFileW would. The move is
// retried for about a second while another program (a virus scanner, the
// search indexer) holds the target for a moment.
#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "platform/PathText.h"
#include "platform/ReplacementFile.h"
#include "platform/ReplacementName.h"
#include "platform/SystemError.h"
#include "platform/Win32Files.h"
#include "platform/WorkingFolder.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr int kCreateAttempts = 16;
constexpr std::size_t kLongestName = 255;  // characters of one element of a path

std::wstring lastElementOf(const std::wstring& path) {
    const std::size_t last = path.find_last_of(L"\\/");
    return last == std::wstring::npos ? path : path.substr(last + 1);
}

// The security functions live in advapi32.dll, which the library loads from
// the system folder when it first replaces an output, so that the DLL itself
// imports from KERNEL32.dll alone.
struct SecurityFunctions {
    using GetSecurityInfoFunction = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION,
                                                   PSID*, PSID*, PACL*, PACL*,
                                                   PSECURITY_DESCRIPTOR*);
    using SetSecurityInfoFunction = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION,
                                                   PSID, PSID, PACL, PACL);
    using GetControlFunction = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, PSECURITY_DESCRIPTOR_CONTROL,
                                             LPDWORD);
    GetSecurityInfoFunction getSecurityInfo = nullptr;
    SetSecurityInfoFunction setSecurityInfo = nullptr;
    GetControlFunction getControl = nullptr;

    static const SecurityFunctions& get() {
        static const SecurityFunctions functions = [] {
            SecurityFunctions loaded;
            HMODULE advapi = LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
            if (advapi != nullptr) {
                loaded.getSecurityInfo = reinterpret_cast<GetSecurityInfoFunction>(
                    reinterpret_cast<void*>(GetProcAddress(advapi, "GetSecurityInfo")));
                loaded.setSecurityInfo = reinterpret_cast<SetSecurityInfoFunction>(
                    reinterpret_cast<void*>(GetProcAddress(advapi, "SetSecurityInfo")));
                loaded.getControl = reinterpret_cast<GetControlFunction>(reinterpret_cast<void*>(
                    GetProcAddress(advapi, "GetSecurityDescriptorControl")));
            }
            return loaded;
        }();
        return functions;
    }
};

// Gives `to` (open with WRITE_DAC and WRITE_OWNER) the owner, group and access
// list of the file at `from`, the access list protected from inheritance when
// it was. What the process may not set (another user as owner) stays as it
// is, as ReplaceFileW with REPLACEFILE_IGNORE_ACL_ERRORS leaves it.
void copySecurity(const std::wstring& from, HANDLE to) {
    const SecurityFunctions& functions = SecurityFunctions::get();
    if (functions.getSecurityInfo == nullptr || functions.setSecurityInfo == nullptr ||
        functions.getControl == nullptr) {
        return;
    }
    FileHandle source(CreateFileW(from.c_str(), READ_CONTROL,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!source.isOpen()) {
        return;
    }
    PSID owner = nullptr;
    PSID group = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (functions.getSecurityInfo(
            source.get(), SE_FILE_OBJECT,
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
            &owner, &group, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    functions.getControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION daclInformation =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
    functions.setSecurityInfo(to, SE_FILE_OBJECT, daclInformation, nullptr, nullptr, dacl, nullptr);
    functions.setSecurityInfo(to, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, owner, group,
                              nullptr, nullptr);
    LocalFree(descriptor);
}

// The file index of `handle`, or of the file at `path`: what tells the new
// file from another at its name or at the target's, all of them names in the
// one folder of the target (opened without following a link), and so on one
// volume.
std::optional<std::uint64_t> identityOf(HANDLE handle) { return fileIndexOf(handle); }

std::optional<std::uint64_t> identityAt(const std::wstring& path) {
    const FileHandle file(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.isOpen() ? identityOf(file.get()) : std::nullopt;
}

}  // namespace

struct ReplacementFile::SystemState {
    std::wstring nativeTarget;   // the file that is replaced (a link's target), wide
    std::wstring nativeNewFile;  // the new file, likewise
    bool created = false;        // the new file exists (also once closed)
    // The new file's identity, taken before its handle closes for the move.
    std::optional<std::uint64_t> written;
};

ReplacementFile::ReplacementFile(const std::string& target, const NameSource& names,
                                 const HeldFolder* recordFolder)
    : target_(target), recordFolder_(recordFolder), system_(std::make_unique<SystemState>()) {
    try {
        system_->nativeTarget = nativePath(target);
    } catch (const std::exception& e) {
        fail(FileProblem::CannotCreate, e.what());
        return;
    }
    inspectTarget();
    if (problem_ == FileProblem::None) {
        create(names);
    }
}

ReplacementFile::~ReplacementFile() {
    if (system_->created && !committed_) {
        removeNewFile();
    }
    removeRecord();
}

void ReplacementFile::failWithSystemError(FileProblem problem) {
    const DWORD error = GetLastError();
    systemError_ = static_cast<int>(error);
    if (lastElementOf(system_->nativeTarget).size() > kLongestName) {
        fail(problem, "name too long");
    } else {
        fail(problem, systemErrorText(static_cast<int>(error)));
    }
}

void ReplacementFile::inspectTarget() {
    // NUL, CON, COM1 ... and named pipes are devices, never files on a disk.
    if (isDevicePath(system_->nativeTarget)) {
        return fail(FileProblem::NotRegularFile, "not a regular file");
    }
    DWORD attributes = GetFileAttributesW(system_->nativeTarget.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;  // a new file; a missing folder is reported when it is created
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // A link: its target is replaced and the link stays.
        FileHandle link(CreateFileW(system_->nativeTarget.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!link.isOpen()) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                return fail(FileProblem::CannotCreate, "a symbolic link to a missing file");
            }
            return failWithSystemError(FileProblem::CannotCreate);
        }
        std::wstring resolved(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetFinalPathNameByHandleW(link.get(), resolved.data(),
                                                           static_cast<DWORD>(resolved.size()),
                                                           FILE_NAME_NORMALIZED);
            if (length == 0) {
                return failWithSystemError(FileProblem::CannotCreate);
            }
            if (length < resolved.size()) {
                resolved.resize(length);
                break;
            }
            resolved.resize(length + 1);
        }
        system_->nativeTarget = resolved;
        attributes = GetFileAttributesW(system_->nativeTarget.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return failWithSystemError(FileProblem::CannotCreate);
        }
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail(FileProblem::CannotCreate, "is a folder");
    }
    existing_ = true;
    permissions_ = attributes;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return fail(FileProblem::CannotCreate, "read-only");
    }
}

void ReplacementFile::create(const NameSource& names) {
    if (!names) {
        // The name taken from the output's: what a killed writer left there
        // goes first, then the name is this writer's, held without delete
        // sharing, unless a live writer of the same output holds it.
        const std::wstring target = lastElementOf(system_->nativeTarget);
        const std::string name = outputNewFileName(fs::path(target).u8string());
        removeAbandonedNewFile(name);
        if (createOutputFile(name, 0, true) || problem_ != FileProblem::None) {
            return;
        }
    }
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        if (createOutputFile(names ? names() : makeReplacementName(), 0, false) ||
            problem_ != FileProblem::None) {
            return;
        }
    }
    fail(FileProblem::CannotCreate, "no free name for a new file");
}

// Creates the new file of an output under `name`, recorded first. Its handle
// shares reading alone, which keeps any other process from deleting it while
// it is written, so a name taken from the output's needs no lock besides
// (`locked` is for the POSIX systems). False when the name cannot be had;
// with problem() set when nothing can be.
bool ReplacementFile::createOutputFile(const std::string& name, unsigned, bool) {
    if (!createRecord(name, nativeFolderOf(system_->nativeTarget))) {
        return false;
    }
    // An output gets the old file's security descriptor through its handle
    // at commit().
    const DWORD access = GENERIC_WRITE | WRITE_DAC | WRITE_OWNER;
    const std::wstring path = joinNative(nativeFolderOf(system_->nativeTarget), name);
    FileHandle file(CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.isOpen()) {
        const DWORD error = GetLastError();
        removeRecord();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
            return false;  // somebody's file or link has that name: take another
        }
        fail(FileProblem::CannotCreate, systemErrorText(static_cast<int>(error)));
        return false;
    }
    system_->nativeNewFile = path;
    newFilePath_ = textOfNative(path);
    handle_ = std::move(file);
    system_->created = true;
    return true;
}

// Removes the new file at `name` that a killed writer of this output left: a
// regular file that no live writer holds open (its writer shares no delete
// access, so this open fails while it lives).
void ReplacementFile::removeAbandonedNewFile(const std::string& name) {
    const std::wstring path = joinNative(nativeFolderOf(system_->nativeTarget), name);
    FileHandle file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    DWORD attributes = 0;
    if (file.isOpen() && attributesOf(file.get(), attributes) &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) {
        deleteWhenClosed(file.get());
    }
}

// Whether the file at the target may be replaced now: another program that
// holds it open without letting it be deleted makes a move fail with "access
// denied", which would not tell that the file is in use; the sharing
// violation that this open gets says so. A missing target is no obstacle.
bool ReplacementFile::targetCanGo() const {
    if (!existing_) {
        return true;
    }
    HANDLE target = CreateFileW(system_->nativeTarget.c_str(), DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return true;
        }
        SetLastError(error);
        return false;
    }
    CloseHandle(target);
    return true;
}

bool ReplacementFile::commit() {
    if (!writable()) {
        return false;
    }
    if (!FlushFileBuffers(handle_.get())) {
        failWithSystemError(FileProblem::CannotWrite);
        return false;
    }
    if (existing_) {
        copySecurity(system_->nativeTarget, handle_.get());
    }
    system_->written = identityOf(handle_.get());
    if (!handle_.close()) {
        failWithSystemError(FileProblem::CannotWrite);
        return false;
    }
    if (!newFileStillOurs()) {
        return false;
    }
    // The old file's attributes go to the new one, so that a hidden or system
    // file is replaced by one of the same kind.
    constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (existing_ && (permissions_ & kKeptAttributes) != 0) {
        SetFileAttributesW(system_->nativeNewFile.c_str(), permissions_ & kKeptAttributes);
    }
    const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (!retryWhileHeld([this, moveFlags] {
            return targetCanGo() && MoveFileExW(system_->nativeNewFile.c_str(),
                                                system_->nativeTarget.c_str(), moveFlags) != 0;
        })) {
        DWORD error = GetLastError();
        // A file that may be deleted but not replaced is open in a program
        // that shares delete access with others.
        if (error == ERROR_ACCESS_DENIED && existing_ && targetCanGo()) {
            error = ERROR_SHARING_VIOLATION;
        }
        SetLastError(error);
        failWithSystemError(FileProblem::CannotWrite);
        return false;
    }
    committed_ = true;
    removeRecord();
    return movedFileIsOurs();
}

bool ReplacementFile::commitAsNew() {
    if (!writable()) {
        return false;
    }
    system_->written = identityOf(handle_.get());
    if (!FlushFileBuffers(handle_.get()) || !handle_.close()) {
        failWithSystemError(FileProblem::CannotWrite);
        return false;
    }
    if (!newFileStillOurs()) {
        return false;
    }
    if (!retryWhileHeld([this] {
            return MoveFileExW(system_->nativeNewFile.c_str(), system_->nativeTarget.c_str(),
                               MOVEFILE_WRITE_THROUGH) != 0;
        })) {
        const DWORD error = GetLastError();
        systemError_ = static_cast<int>(error);
        fail(FileProblem::CannotWrite, error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS
                                           ? "it exists"
                                           : systemErrorText(static_cast<int>(error)));
        return false;
    }
    committed_ = true;
    removeRecord();
    return movedFileIsOurs();
}

// Whether the new file's name still holds the file this writer wrote, right
// before an output's move by name (its handle is closed by then, and in a
// folder that others may write its name may have been taken or removed).
bool ReplacementFile::newFileStillOurs() {
    if (!system_->written) {
        return true;
    }
    const auto standing = identityAt(system_->nativeNewFile);
    if (standing == system_->written) {
        return true;
    }
    fail(FileProblem::CannotWrite,
         standing ? "another user's file took the place of the new output while it was written"
                  : "its new file " + newFilePath_ + " was removed while it was written");
    return false;
}

// Whether what the move put at the target is the file this writer wrote.
bool ReplacementFile::movedFileIsOurs() {
    if (!system_->written || identityAt(system_->nativeTarget) == system_->written) {
        return true;
    }
    fail(FileProblem::CannotWrite,
         "another user's file took the place of the new output while it was written");
    return false;
}

void ReplacementFile::keepPermissionsOf(const ReadOnlyFile&) {}

void ReplacementFile::removeNewFile() {
    handle_.close();
    DeleteFileW(system_->nativeNewFile.c_str());
}

}  // namespace orvane
