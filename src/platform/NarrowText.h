#pragma once

#include <optional>
#include <string>

namespace orvane {

// The narrow texts that the host passes and that a settings file's header
// holds: on Windows texts in the process's ANSI code page (what the C
// library's fopen and the A functions of Windows take), elsewhere bytes taken
// as they are. The conversions go through the code page itself, never through
// the C locale, which the library does not touch.

// `text` in UTF-8: on Windows decoded from the ANSI code page, nullopt when it
// is no valid text of it; elsewhere `text` itself.
std::optional<std::string> utf8FromNarrow(const std::string& text);

// Windows alone (defined there):

// `text` decoded from the ANSI code page; nullopt when it is no valid text of
// it.
std::optional<std::wstring> wideFromNarrow(const std::string& text);

// `wide` in the ANSI code page; nullopt when a character of it has no form
// there (which would otherwise become '?' or a look-alike: another text).
std::optional<std::string> narrowFromWide(const std::wstring& wide);

// `wide` in UTF-8; a lone surrogate becomes U+FFFD.
std::string utf8FromWide(const std::wstring& wide);

}  // namespace orvane
