// HeldFolder on Windows: a handle without delete sharing, which keeps the
// folder from being renamed or removed while it is open.
#include <windows.h>

#include <stdexcept>

#include "platform/HeldFolder.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"
#include "platform/Win32Files.h"

namespace orvane {
namespace {

constexpr const char* kNotAFolder = "is not a folder";

std::runtime_error unusable(const std::string& what, const std::string& folder,
                            const std::string& problem) {
    return std::runtime_error(what + " " + folder + ": " + problem);
}

// Held as a process's current folder is: without delete sharing, so that
// nobody can rename or remove the folder while the handle is open, while the
// files in it are created, renamed and removed as ever.
FileHandle openCheckedFolder(const std::string& what, const std::string& folder,
                             const std::wstring& native) {
    FileHandle handle(
        CreateFileW(native.c_str(), FILE_TRAVERSE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!handle.isOpen()) {
        throw unusable(what, folder, systemErrorText(lastSystemError()));
    }
    DWORD attributes = 0;
    if (!attributesOf(handle.get(), attributes)) {
        throw unusable(what, folder, systemErrorText(lastSystemError()));
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        throw unusable(what, folder, "is a link, not a folder");
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        throw unusable(what, folder, kNotAFolder);
    }
    return handle;
}

}  // namespace

HeldFolder HeldFolder::open(const std::string& path, const std::string& what) {
    return HeldFolder(path, what, openCheckedFolder(what, path, nativePath(path)));
}

void HeldFolder::checkStillInPlace() const {}

HeldFolder openPrivateFolder(const std::filesystem::path& parent, const std::string& name,
                             const std::string& what) {
    std::string folder = textOfPath(parent);
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    folder += name;
    const std::wstring native = nativePath(folder);
    if (!CreateDirectoryW(native.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        throw unusable(what, folder, "can't be made: " + systemErrorText(lastSystemError()));
    }
    FileHandle handle = openCheckedFolder(what, folder, native);
    return HeldFolder(folder + '\\', what, std::move(handle));
}

std::string privateTemporaryFolderText(const std::string& name) { return "%TEMP%\\" + name; }

}  // namespace orvane
