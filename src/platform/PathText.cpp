#include "platform/PathText.h"

#include <stdexcept>

#ifdef _WIN32
#    include <windows.h>
#endif

namespace orvane {

#ifdef _WIN32

namespace {

// libstdc++ turns a narrow text into a path through the C locale and gives
// path::string() back in UTF-8, neither of which is the code page of the
// host's texts: both directions go through the code page here.

std::string utf8Of(const std::wstring& wide) { return std::filesystem::path(wide).u8string(); }

}  // namespace

std::filesystem::path pathFromText(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    const int wideLength =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wideLength <= 0) {
        throw std::runtime_error("path is not a valid text of the ANSI code page: " + text);
    }
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), wideLength);
    return std::filesystem::path(wide);
}

std::string textOfPath(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) {
        return {};
    }
    // A code page without a character of the path would give '?' in its place,
    // the name of another file; UTF-8 as the ANSI code page has every character
    // and takes neither the flag nor the question.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int length = static_cast<int>(wide.size());
    const int narrowLength = WideCharToMultiByte(CP_ACP, flags, wide.data(), length, nullptr, 0,
                                                 nullptr, usedDefaultOut);
    if (narrowLength <= 0 || usedDefault) {
        throw std::runtime_error("path has characters outside the ANSI code page: " + utf8Of(wide));
    }
    std::string text(static_cast<std::size_t>(narrowLength), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.data(), length, text.data(), narrowLength, nullptr,
                        nullptr);
    return text;
}

#else

std::filesystem::path pathFromText(const std::string& text) { return std::filesystem::path(text); }

std::string textOfPath(const std::filesystem::path& path) { return path.native(); }

#endif

}  // namespace orvane
