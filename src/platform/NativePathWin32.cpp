/*
 * Turns path texts into the wide paths that Windows file functions take, splits and joins such
 * paths, and turns them back into narrow text for messages. It also marks an open file for removal
 * through its handle.
 */
#include <windows.h>

#include <exception>
#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/PathText.h"

namespace orvane {
namespace {

constexpr const wchar_t* kDevicePrefix = L"\\\\.\\";

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

bool isDevicePath(const std::wstring& path) { return startsWith(path, kDevicePrefix); }

std::wstring nativePath(const std::string& text) { return systemPath(text).native(); }

std::wstring nativeFolderOf(const std::wstring& path) {
    const std::size_t last = path.find_last_of(L"\\/");
    if (last == std::wstring::npos) {
        return L".";
    }
    // C:\name keeps the root's separator.
    if (last > 0 && path[last - 1] == L':') {
        return path.substr(0, last + 1);
    }
    return path.substr(0, last);
}

std::wstring joinNative(const std::wstring& folder, const std::string& asciiName) {
    std::wstring path = folder;
    // An empty folder gives the name alone, with no separator that would make it a path from the
    // root.
    if (!path.empty() && path.back() != L'\\') {
        path += L'\\';
    }
    // Each char is widened by itself, which gives the right character for ASCII alone.
    return path + std::wstring(asciiName.begin(), asciiName.end());
}

std::string textOfNative(const std::wstring& native) {
    try {
        return textOfPath(std::filesystem::path(native));
    } catch (const std::exception&) {
        // textOfPath throws for a character outside the code page, but a message must still name
        // the path.
        return utf8OfPath(std::filesystem::path(native));
    }
}

bool deleteWhenClosed(void* file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

}  // namespace orvane
