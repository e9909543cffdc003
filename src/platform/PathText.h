#pragma once

#include <filesystem>
#include <string>

namespace orvane {

// The path texts that the host passes and that the library logs and opens:
// on Windows narrow texts in the process's ANSI code page (what the C
// library's fopen and the A functions of Windows take), elsewhere bytes passed
// through unchanged. The conversion goes through the code page itself, never
// through the C locale, which the library does not touch.

// The path that `text` names. Throws std::runtime_error naming the text when
// it is not valid in the ANSI code page.
std::filesystem::path pathFromText(const std::string& text);

// The text of `path`, so that pathFromText(textOfPath(p)) names p again.
// Throws std::runtime_error naming the path when a character of it has no
// form in the ANSI code page (a file the library could not open by name).
std::string textOfPath(const std::filesystem::path& path);

}  // namespace orvane
