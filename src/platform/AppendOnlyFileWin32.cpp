// AppendOnlyFile on Windows: opened with FILE_APPEND_DATA alone, never
// through a link.
#include <windows.h>

#include "platform/AppendOnlyFile.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"

namespace orvane {

namespace {
constexpr const char* kIsLink = "is a symbolic link";
constexpr const char* kNotRegular = "not a regular file";
}  // namespace

std::optional<AppendOnlyFile> AppendOnlyFile::open(const std::string& path, std::string& reason) {
    const std::wstring native = nativePath(path);
    if (isDevicePath(native)) {
        reason = kNotRegular;
        return std::nullopt;
    }
    // FILE_APPEND_DATA alone: the system puts every write at the end.
    FileHandle handle(CreateFileW(native.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    if (!handle.isOpen()) {
        reason = systemErrorText(lastSystemError());
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        reason = kNotRegular;
        return std::nullopt;
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        reason = kIsLink;
        return std::nullopt;
    }
    return AppendOnlyFile(std::move(handle));
}

}  // namespace orvane
