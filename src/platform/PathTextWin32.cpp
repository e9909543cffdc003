/*
 * Converts path texts between the ANSI code page, UTF-16 and UTF-8, and splits and joins paths in
 * the wide form that Windows calls take. Narrow texts come in through wideFromNarrow and go out
 * through narrowFromWide; both answer nullopt when a text cannot be converted, which pathFromText
 * and textOfPath turn into a std::runtime_error. utf8FromWide serves their messages and the
 * fallback of textOfNative.
 */
#include <windows.h>

#include <exception>
#include <stdexcept>

#include "platform/FileSystem.h"
#include "platform/PathText.h"

namespace orvane {

std::optional<std::wstring> wideFromNarrow(const std::string& text) {
    // The system call fails on a length of 0, which would read as invalid text below.
    if (text.empty()) {
        return std::wstring();
    }
    const int length = static_cast<int>(text.size());
    // Without an output buffer the call only measures. MB_ERR_INVALID_CHARS makes it return 0 for
    // invalid bytes, so they end as nullopt and not as a substitute character.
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
    // Without WC_NO_BEST_FIT_CHARS, code page 1252 would turn Ā into a plain A, and the text would
    // name another file.
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int length = static_cast<int>(wide.size());
    const int narrowLength = WideCharToMultiByte(CP_ACP, flags, wide.data(), length, nullptr, 0,
                                                 nullptr, usedDefaultOut);
    // The measuring call already reports a character that the code page lacks, so the converting
    // call need not ask again.
    if (narrowLength <= 0 || usedDefault) {
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(narrowLength), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.data(), length, text.data(), narrowLength, nullptr,
                        nullptr);
    return text;
}

// With flags of 0 an unpaired surrogate, which a Windows file name may hold, becomes U+FFFD
// instead of failing the call.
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

std::size_t lastPathSeparator(std::string_view path) {
    // `at` is one past the character looked at, so the unsigned count ends at 0 without wrapping.
    // For C:\a/b it starts at 6 and the result is 4.
    for (std::size_t at = path.size(); at > 0; --at) {
        if (path[at - 1] == '\\' || path[at - 1] == '/') {
            return at - 1;
        }
    }
    return std::string_view::npos;
}

std::string utf8OfPath(const std::filesystem::path& path) { return utf8FromWide(path.native()); }

std::string textOfPath(const std::filesystem::path& path) {
    std::optional<std::string> text = narrowFromWide(path.native());
    if (!text) {
        throw std::runtime_error("path has characters outside the ANSI code page: " +
                                 utf8FromWide(path.native()));
    }
    return std::move(*text);
}
namespace {

constexpr const wchar_t* kDevicePrefix = L"\\\\.\\";

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
    // A backward search from position 0 can match only at the start, so the rest of the path is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

bool isDevicePath(const std::wstring& path) { return startsWith(path, kDevicePrefix); }

std::wstring nativePath(const std::string& text) { return systemPath(text).native(); }

std::wstring nativeFolderOf(const std::wstring& path) {
    const std::size_t last = path.find_last_of(L"\\/");
    if (last == std::wstring::npos) {
        return L".";
    }
    // C:\name keeps the root's separator.
    if (last > 0 && path[last - 1] == L':') {
        // C: alone would mean the drive's current folder. For C:\name `last` is 2 and the result
        // is C:\, while C:\data\name gives C:\data below.
        return path.substr(0, last + 1);
    }
    return path.substr(0, last);
}

std::wstring joinNative(const std::wstring& folder, const std::string& asciiName) {
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\') {
        path += L'\\';
    }
    // Each char is widened by itself, without the code page, which holds for ASCII names only.
    return path + std::wstring(asciiName.begin(), asciiName.end());
}

std::string textOfNative(const std::wstring& native) {
    try {
        return textOfPath(std::filesystem::path(native));
    } catch (const std::exception&) {
        // The result is UTF-8 here and nothing tells the caller so: it is a text to show, not one
        // to hand back to pathFromText.
        return utf8OfPath(std::filesystem::path(native));
    }
}

}  // namespace orvane
