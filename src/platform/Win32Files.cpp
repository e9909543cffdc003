/*
 * Deletes, renames and queries files through handles the caller has already opened and still has
 * to close. Failure is told by the return value, false or nothing, and no function here retries.
 * isTransient() sorts the error codes for retryWhileHeld(), which decides on them whether to try
 * again.
 */
#include "platform/Win32Files.h"

#include <memory>

namespace orvane {

bool deleteWhenClosed(void* file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

bool renameOpenFile(HANDLE file, const std::wstring& path, bool replace) {
    // The structure already counts one character of FileName, so the zero-filled buffer leaves a
    // terminator after the path. FileNameLength is in bytes without it: 10 characters give 20.
    const std::size_t size = sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t);
    std::unique_ptr<char[]> buffer(new char[size]());
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.get());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    std::copy(path.begin(), path.end(), info->FileName);
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(size)) != 0;
}

bool attributesOf(HANDLE file, DWORD& attributes) {
    FILE_ATTRIBUTE_TAG_INFO kind{};
    if (!GetFileInformationByHandleEx(file, FileAttributeTagInfo, &kind, sizeof kind)) {
        return false;
    }
    attributes = kind.FileAttributes;
    return true;
}

namespace {

// ntdll's NtQueryInformationFile with the class FileInternalInformation,
// which answers with the file's index alone. Looked up in ntdll, which every
// process has loaded, so that the DLL imports no more than it did.
struct IoStatusBlock {
    union {
        LONG status;
        void* pointer;
    };
    ULONG_PTR information;
};
using QueryInformationFile = LONG(WINAPI*)(HANDLE, IoStatusBlock*, void*, ULONG, int);
constexpr int kFileInternalInformation = 6;

QueryInformationFile queryInformationFile() {
    // Looked up once, on the first call; a null result is kept too, and fileIndexOf() then takes
    // its second way each time.
    static const auto function = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll == nullptr ? nullptr
                                : reinterpret_cast<QueryInformationFile>(reinterpret_cast<void*>(
                                      GetProcAddress(ntdll, "NtQueryInformationFile")));
    }();
    return function;
}

}  // namespace

std::optional<std::uint64_t> fileIndexOf(HANDLE file) {
    if (const QueryInformationFile query = queryInformationFile()) {
        IoStatusBlock status{};
        LARGE_INTEGER index{};
        // An NTSTATUS is negative for warnings and errors, so zero or more is success.
        if (query(file, &status, &index, sizeof index, kFileInternalInformation) >= 0) {
            return static_cast<std::uint64_t>(index.QuadPart);
        }
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information)) {
        return std::nullopt;
    }
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and low 2
    // give 0x100000002.
    return (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) |
           information.nFileIndexLow;
}

bool isTransient(DWORD error) {
    switch (error) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        // Also the error for a plain lack of permission, which retryWhileHeld() therefore reports
        // only after its deadline.
        case ERROR_ACCESS_DENIED:
            return true;
        default:
            return false;
    }
}

}  // namespace orvane
