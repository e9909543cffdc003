#include "platform/PathText.h"

namespace orvane {

std::optional<std::string> utf8FromNarrow(const std::string& text) { return text; }

const char kPathSeparator = '/';
const char* const kPathSeparators = "/";

std::size_t lastPathSeparator(std::string_view path) { return path.rfind('/'); }

std::string utf8OfPath(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path pathFromText(const std::string& text) { return std::filesystem::path(text); }

std::string textOfPath(const std::filesystem::path& path) { return path.native(); }

}  // namespace orvane
