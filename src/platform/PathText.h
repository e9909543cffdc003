#pragma once

#include <filesystem>
#include <string>

namespace orvane {

// The path texts that the host passes and that the library logs and opens,
// as paths: narrow texts (NarrowText.h), on Windows in the ANSI code page.

// The path that `text` names. Throws std::runtime_error naming the text when
// it is not valid in the ANSI code page.
std::filesystem::path pathFromText(const std::string& text);

// The text of `path`, so that pathFromText(textOfPath(p)) names p again.
// Throws std::runtime_error naming the path when a character of it has no
// form in the ANSI code page (a file the library could not open by name).
std::string textOfPath(const std::filesystem::path& path);

}  // namespace orvane
