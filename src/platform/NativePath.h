#pragma once

#include <string>

namespace orvane {

#ifdef _WIN32

// The form of a path text (ANSI code page, as the host passes it) that the
// wide Windows file functions take: made absolute against the current folder,
// and given the \\?\ prefix when it is too long for the plain form, so that
// paths past 260 characters work. Device paths (\\.\NUL, \\.\pipe\...) and
// paths that already carry a prefix are kept as they are. Throws
// std::runtime_error naming the text when it is not valid in the code page.
std::wstring nativePath(const std::string& text);

// True for a path in the device namespace (\\.\...), which is never a file on
// a disk: the reserved names NUL, CON, COM1 ... and named pipes end up there.
bool isDevicePath(const std::wstring& path);

// The folder part of a native path: everything before its last separator
// (keeping the separator of a root such as C:\).
std::wstring nativeFolderOf(const std::wstring& path);

#endif

}  // namespace orvane
