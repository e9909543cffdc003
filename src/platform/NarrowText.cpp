/*
 * Converts texts between the ANSI code page, UTF-16 and UTF-8 on Windows, and hands them back
 * unchanged elsewhere. Each Windows conversion calls the system function twice, first without a
 * buffer to learn the length, then to fill a string of that length. utf8FromNarrow goes through
 * UTF-16, so a text that wideFromNarrow refuses never reaches utf8FromWide.
 */
#include "platform/NarrowText.h"

#ifdef _WIN32
#    include <windows.h>
#endif

namespace orvane {

#ifdef _WIN32

std::optional<std::wstring> wideFromNarrow(const std::string& text) {
    // The system function fails on a length of 0, so without this an empty text would be taken for
    // an invalid one.
    if (text.empty()) {
        return std::wstring();
    }
    const int length = static_cast<int>(text.size());
    // The length is passed explicitly, so no terminating null is counted: in code page 1252 the
    // single byte 0xE9 gives 1.
    const int wideLength =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wideLength <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), wideLength);
    return wide;
}

std::optional<std::string> narrowFromWide(const std::wstring& wide) {
    if (wide.empty()) {
        return std::string();
    }
    // UTF-8 as the ANSI code page has every character and takes neither the
    // flag nor the question.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int length = static_cast<int>(wide.size());
    const int narrowLength = WideCharToMultiByte(CP_ACP, flags, wide.data(), length, nullptr, 0,
                                                 nullptr, usedDefaultOut);
    // The measuring call already tells whether a character was replaced: in code page 1252, U+4E2D
    // sets usedDefault and the text is refused before it is converted.
    if (narrowLength <= 0 || usedDefault) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(narrowLength), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.data(), length, text.data(), narrowLength, nullptr,
                        nullptr);
    return text;
}

std::string utf8FromWide(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = static_cast<int>(wide.size());
    const int utf8Length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(utf8Length > 0 ? utf8Length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), utf8Length, nullptr, nullptr);
    return text;
}

std::optional<std::string> utf8FromNarrow(const std::string& text) {
    const std::optional<std::wstring> wide = wideFromNarrow(text);
    if (!wide) {
        return std::nullopt;
    }
    return utf8FromWide(*wide);
}

#else

std::optional<std::string> utf8FromNarrow(const std::string& text) { return text; }

#endif

}  // namespace orvane
