#include "platform/PathText.h"

#include <stdexcept>

#include "platform/NarrowText.h"

namespace orvane {

#ifdef _WIN32

// libstdc++ turns a narrow text into a path through the C locale and gives
// path::string() back in UTF-8, neither of which is the code page of the
// host's texts: both directions go through the code page here.

std::filesystem::path pathFromText(const std::string& text) {
    const std::optional<std::wstring> wide = wideFromNarrow(text);
    if (!wide) {
        throw std::runtime_error("path is not a valid text of the ANSI code page: " + text);
    }
    return std::filesystem::path(*wide);
}

const char kPathSeparator = '\\';
const char* const kPathSeparators = "\\/";

std::string utf8OfPath(const std::filesystem::path& path) { return utf8FromWide(path.native()); }

std::string textOfPath(const std::filesystem::path& path) {
    std::optional<std::string> text = narrowFromWide(path.native());
    if (!text) {
        throw std::runtime_error("path has characters outside the ANSI code page: " +
                                 utf8FromWide(path.native()));
    }
    return std::move(*text);
}

#else

const char kPathSeparator = '/';
const char* const kPathSeparators = "/";

std::string utf8OfPath(const std::filesystem::path& path) { return path.native(); }

std::filesystem::path pathFromText(const std::string& text) { return std::filesystem::path(text); }

std::string textOfPath(const std::filesystem::path& path) { return path.native(); }

#endif

}  // namespace orvane
