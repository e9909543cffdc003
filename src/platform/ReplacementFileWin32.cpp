// ReplacementFile on Windows: the new file is created with CREATE_NEW (which
// fails on any name that exists, a link included) and shared for reading only
// while it is written, so that removeAbandonedReplacements cannot delete it.
// The new file takes the name of the target with one MoveFileExW that
// replaces what is there, a single rename on the disk: a process killed at
// any moment leaves the old file or the new one at the target, never neither
// (ReplaceFileW may remove the old file before it moves the new one in). An
// existing output's attributes and security descriptor (owner, group, access
// list) are first given to the new file, as ReplaceFileW would. The move is
// retried for about a second while another program (a virus scanner, the
// search indexer) holds the target for a moment.
#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <exception>
#include <filesystem>

#include "platform/NativePath.h"
#include "platform/PathText.h"
#include "platform/ReplacementFile.h"
#include "platform/ReplacementName.h"
#include "platform/SystemError.h"

namespace orvane {
namespace {

constexpr int kCreateAttempts = 16;
constexpr ULONGLONG kRetryMilliseconds = 1000;
constexpr DWORD kFirstPause = 10;
constexpr DWORD kLongestPause = 100;
constexpr std::size_t kLongestName = 255;  // characters of one element of a path

// Errors with which a move or replace fails while another program has the
// file open for a moment.
bool isTransient(DWORD error) {
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_ACCESS_DENIED:
            return true;
        default:
            return false;
    }
}

std::wstring lastElementOf(const std::wstring& path) {
    const std::size_t last = path.find_last_of(L"\\/");
    return last == std::wstring::npos ? path : path.substr(last + 1);
}

std::wstring joinNative(const std::wstring& folder, const std::string& asciiName) {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\') {
        path += L'\\';
    }
    return path + std::wstring(asciiName.begin(), asciiName.end());
}

std::string textOfNative(const std::wstring& native) {
    try {
        return textOfPath(std::filesystem::path(native));
    } catch (const std::exception&) {
        return std::filesystem::path(native).u8string();
    }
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
                loaded.getControl = reinterpret_cast<GetControlFunction>(
                    reinterpret_cast<void*>(GetProcAddress(advapi, "GetSecurityDescriptorControl")));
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
    if (functions.getSecurityInfo(source.get(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                      DACL_SECURITY_INFORMATION,
                                  &owner, &group, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    functions.getControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION daclInformation =
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0
                                         ? PROTECTED_DACL_SECURITY_INFORMATION
                                         : UNPROTECTED_DACL_SECURITY_INFORMATION);
    functions.setSecurityInfo(to, SE_FILE_OBJECT, daclInformation, nullptr, nullptr, dacl, nullptr);
    functions.setSecurityInfo(to, SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, owner,
                              group, nullptr, nullptr);
    LocalFree(descriptor);
}

bool processIsAlive(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) {
        // A process that exists but is not ours to open is alive.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
}

}  // namespace

ReplacementFile::ReplacementFile(const std::string& target, ReplacementKind kind,
                                 const NameSource& names)
    : kind_(kind), target_(target) {
    try {
        nativeTarget_ = nativePath(target);
    } catch (const std::exception& e) {
        fail(ReplacementProblem::CannotCreate, e.what());
        return;
    }
    inspectTarget();
    if (problem_ == ReplacementProblem::None) {
        create(names);
    }
}

ReplacementFile::~ReplacementFile() {
    if (created_ && !committed_) {
        removeNewFile();
    }
}

void ReplacementFile::failWithSystemError(ReplacementProblem problem) {
    const DWORD error = GetLastError();
    if (lastElementOf(nativeTarget_).size() > kLongestName) {
        fail(problem, "name too long");
    } else {
        fail(problem, systemErrorText(static_cast<int>(error)));
    }
}

void ReplacementFile::inspectTarget() {
    // NUL, CON, COM1 ... and named pipes are devices, never files on a disk.
    if (isDevicePath(nativeTarget_)) {
        return fail(ReplacementProblem::NotRegularFile, "not a regular file");
    }
    DWORD attributes = GetFileAttributesW(nativeTarget_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return;  // a new file; a missing folder is reported when it is created
    }
    if (kind_ == ReplacementKind::Output && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // A link: its target is replaced and the link stays.
        FileHandle link(CreateFileW(nativeTarget_.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!link.isOpen()) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                return fail(ReplacementProblem::CannotCreate, "a symbolic link to a missing file");
            }
            return failWithSystemError(ReplacementProblem::CannotCreate);
        }
        std::wstring resolved(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length = GetFinalPathNameByHandleW(link.get(), resolved.data(),
                                                           static_cast<DWORD>(resolved.size()),
                                                           FILE_NAME_NORMALIZED);
            if (length == 0) {
                return failWithSystemError(ReplacementProblem::CannotCreate);
            }
            if (length < resolved.size()) {
                resolved.resize(length);
                break;
            }
            resolved.resize(length + 1);
        }
        nativeTarget_ = resolved;
        attributes = GetFileAttributesW(nativeTarget_.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            return failWithSystemError(ReplacementProblem::CannotCreate);
        }
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return fail(ReplacementProblem::CannotCreate, "is a folder");
    }
    if (kind_ == ReplacementKind::WorkingFile) {
        return;  // replaced as a name
    }
    existing_ = true;
    permissions_ = attributes;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return fail(ReplacementProblem::CannotCreate, "read-only");
    }
}

void ReplacementFile::create(const NameSource& names) {
    const std::wstring folder = nativeFolderOf(nativeTarget_);
    // An output gets the old file's security descriptor through its handle
    // at commit(); a working file needs only to be written.
    const DWORD access = kind_ == ReplacementKind::Output ? GENERIC_WRITE | WRITE_DAC | WRITE_OWNER
                                                          : GENERIC_WRITE;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const std::string name = names ? names() : makeReplacementName();
        const std::wstring path = joinNative(folder, name);
        FileHandle file(CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.isOpen()) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;  // somebody's file or link has that name: take another
            }
            return fail(ReplacementProblem::CannotCreate, systemErrorText(static_cast<int>(error)));
        }
        nativeNewFile_ = path;
        newFilePath_ = textOfNative(path);
        handle_ = std::move(file);
        created_ = true;
        return;
    }
    fail(ReplacementProblem::CannotCreate, "no free name for a new file");
}

// Whether the file at the target may be replaced now: another program that
// holds it open without letting it be deleted makes a move fail with "access
// denied", which would not tell that the file is in use; the sharing
// violation that this open gets says so. A missing target is no obstacle.
bool ReplacementFile::targetCanGo() const {
    if (kind_ != ReplacementKind::Output || !existing_) {
        return true;
    }
    HANDLE target = CreateFileW(nativeTarget_.c_str(), DELETE,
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
    if (!isOpen() || problem_ != ReplacementProblem::None) {
        return false;
    }
    if (kind_ == ReplacementKind::Output && !FlushFileBuffers(handle_.get())) {
        failWithSystemError(ReplacementProblem::CannotWrite);
        return false;
    }
    if (kind_ == ReplacementKind::Output && existing_) {
        copySecurity(nativeTarget_, handle_.get());
    }
    if (!handle_.close()) {
        failWithSystemError(ReplacementProblem::CannotWrite);
        return false;
    }
    // The old file's attributes go to the new one, so that a hidden or system
    // file is replaced by one of the same kind.
    constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (kind_ == ReplacementKind::Output && existing_ && (permissions_ & kKeptAttributes) != 0) {
        SetFileAttributesW(nativeNewFile_.c_str(), permissions_ & kKeptAttributes);
    }
    const DWORD moveFlags =
        MOVEFILE_REPLACE_EXISTING | (kind_ == ReplacementKind::Output ? MOVEFILE_WRITE_THROUGH : 0);
    const ULONGLONG deadline = GetTickCount64() + kRetryMilliseconds;
    DWORD pause = kFirstPause;
    for (;;) {
        if (targetCanGo() &&
            MoveFileExW(nativeNewFile_.c_str(), nativeTarget_.c_str(), moveFlags) != 0) {
            break;
        }
        const DWORD error = GetLastError();
        if (!isTransient(error) || GetTickCount64() >= deadline) {
            SetLastError(error);
            failWithSystemError(ReplacementProblem::CannotWrite);
            return false;
        }
        Sleep(pause);
        pause = std::min(pause * 2, kLongestPause);
    }
    committed_ = true;
    return true;
}

// Through one buffer: the copies that Windows makes itself go by file names,
// not by the handles that a ReplacementFile and a ReadOnlyFile hold.
std::uint64_t ReplacementFile::appendFrom(const ReadOnlyFile& source, std::uint64_t length) {
    return appendThroughBuffer(source, 0, length);
}

void ReplacementFile::removeNewFile() {
    handle_.close();
    DeleteFileW(nativeNewFile_.c_str());
}

void removeAbandonedReplacements(const std::string& folder) {
    std::wstring native;
    try {
        native = nativePath(folder.empty() ? "." : folder);
    } catch (const std::exception&) {
        return;
    }
    const std::string prefix = kReplacementNamePrefix;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(joinNative(native, prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0) {
            continue;
        }
        const std::wstring wideName = found.cFileName;
        const std::string name(wideName.begin(), wideName.end());
        if (std::any_of(wideName.begin(), wideName.end(), [](wchar_t ch) { return ch > 0x7F; })) {
            continue;
        }
        const auto process = replacementNameProcess(name);
        // Calls of one process run one after the other, so a file of this
        // process is left from an earlier call. A live writer of another
        // process keeps its file open without delete sharing, so the delete
        // fails for it in any case.
        if (!process || (*process != currentProcessId() && processIsAlive(*process))) {
            continue;
        }
        DeleteFileW(joinNative(native, name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace orvane
