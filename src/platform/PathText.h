#pragma once

#include <filesystem>
#include <string>

namespace orvane {

// The path texts that the host passes and that the library logs and opens,
// as paths: narrow texts (NarrowText.h), on Windows in the ANSI code page.

// The path that `text` names. Throws std::runtime_error naming the text when
// it is not valid in the ANSI code page.
std::filesystem::path pathFromText(const std::string& text);

// The separator that the system's paths are written with, and every
// character that separates the elements of a path there ("\\/" on Windows,
// "/" elsewhere).
extern const char kPathSeparator;
extern const char* const kPathSeparators;

// `path` in UTF-8, for a message about a path that textOfPath cannot give.
std::string utf8OfPath(const std::filesystem::path& path);

// The text of `path`, so that pathFromText(textOfPath(p)) names p again.
// Throws std::runtime_error naming the path when a character of it has no
// form in the ANSI code page (a file the library could not open by name).
std::string textOfPath(const std::filesystem::path& path);

}  // namespace orvane
