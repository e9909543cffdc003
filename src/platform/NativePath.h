#pragma once

#include <string>

// The platform layer's helpers for Windows paths and handles, used by its
// Windows code alone (the .cpp is built for Windows only).

namespace orvane {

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

// `folder` and the ASCII name `asciiName` joined with one separator.
std::wstring joinNative(const std::wstring& folder, const std::string& asciiName);

// The narrow text of a native path, for a message; in UTF-8 when the ANSI
// code page cannot hold it.
std::string textOfNative(const std::wstring& native);

// Marks an open file (a HANDLE opened with DELETE access) to be removed when
// its last handle closes.
bool deleteWhenClosed(void* file);

}  // namespace orvane
