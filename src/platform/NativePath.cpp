#include "platform/NativePath.h"

#ifdef _WIN32

#    include <windows.h>

#    include "platform/PathText.h"

namespace orvane {
namespace {

constexpr const wchar_t* kLongPathPrefix = L"\\\\?\\";
constexpr const wchar_t* kLongUncPrefix = L"\\\\?\\UNC\\";
constexpr const wchar_t* kDevicePrefix = L"\\\\.\\";

// Below this length every file function takes the plain form (folders are
// limited to 248 characters, files to 259).
constexpr std::size_t kPlainPathLimit = 248;

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

bool isDevicePath(const std::wstring& path) { return startsWith(path, kDevicePrefix); }

std::wstring nativePath(const std::string& text) {
    const std::wstring wide = pathFromText(text).native();
    if (wide.empty() || startsWith(wide, kLongPathPrefix) || isDevicePath(wide)) {
        return wide;
    }
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return wide;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return wide;
    }
    full.resize(length);
    if (full.size() < kPlainPathLimit || isDevicePath(full)) {
        return full;
    }
    if (startsWith(full, L"\\\\")) {
        return kLongUncPrefix + full.substr(2);
    }
    return kLongPathPrefix + full;
}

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

}  // namespace orvane

#endif
