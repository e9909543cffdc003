#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The narrow texts that the host passes and that a settings file's header
// holds: on Windows texts in the process's ANSI code page (what the C
// library's fopen and the A functions of Windows take), elsewhere bytes taken
// as they are. The conversions go through the code page itself, never through
// the C locale, which the library does not touch.

// `text` in UTF-8: on Windows decoded from the ANSI code page, nullopt when it
// is no valid text of it; elsewhere `text` itself.
std::optional<std::string> utf8FromNarrow(const std::string& text);

// On Windows alone (defined there):

// `text` decoded from the ANSI code page; nullopt when it is no valid text of
// it.
std::optional<std::wstring> wideFromNarrow(const std::string& text);

// `wide` in the ANSI code page; nullopt when a character of it has no form
// there (which would otherwise become '?' or a look-alike: another text).
std::optional<std::string> narrowFromWide(const std::wstring& wide);

// `wide` in UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8FromWide(const std::wstring& wide);

// The path texts that the host passes and that the library logs and opens,
// as paths: narrow texts (above), on Windows in the ANSI code page.

// The path that `text` names. Throws std::runtime_error naming the text when
// it is not valid in the ANSI code page.
std::filesystem::path pathFromText(const std::string& text);

// The separator that the system's paths are written with, and every
// character that separates the elements of a path there ("\\/" on Windows,
// "/" elsewhere).
extern const char kPathSeparator;
extern const char* const kPathSeparators;

// Where the last of kPathSeparators stands in `path`, or std::string::npos:
// what path.find_last_of(kPathSeparators) gives, in one pass from the end
// (find_last_of searches the set once for every character).
std::size_t lastPathSeparator(std::string_view path);

// `path` in UTF-8, for a message about a path that textOfPath cannot give.
std::string utf8OfPath(const std::filesystem::path& path);

// The text of `path`, so that pathFromText(textOfPath(p)) names p again.
// Throws std::runtime_error naming the path when a character of it has no
// form in the ANSI code page (a file the library could not open by name).
std::string textOfPath(const std::filesystem::path& path);

// Windows paths and the texts of them, for the platform layer's Windows code
// alone (defined there):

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

}  // namespace orvane
