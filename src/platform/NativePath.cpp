/*
 * Gives Windows code the wide form of path texts, recognizes device paths and cuts a path down to
 * its folder; on other systems it compiles to nothing.
 */
#include "platform/NativePath.h"

#ifdef _WIN32

#    include <windows.h>

#    include "platform/FileSystem.h"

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
    // Whichever separator comes last counts: C:\a/b gives C:\a here.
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

}  // namespace orvane

#endif
