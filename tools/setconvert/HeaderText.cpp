#include "HeaderText.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "platform/PathText.h"

namespace orvane::setconvert {
namespace {

// The characters of the bytes 0x80 to 0x9F in Windows-1252; from 0xA0 on the
// byte is its own code point (Latin-1).
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

void appendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string utf8FromWindows1252(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        appendUtf8(text, byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte);
    }
    return text;
}

}  // namespace

std::string headerText(const std::string& bytes) {
    bool ascii = true;
    for (const char ch : bytes) {
        ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    }
    if (ascii) {
        return bytes;
    }
    // The narrow text of the characters as the system's paths take them:
    // UTF-8, or the ANSI code page on Windows.
    try {
        return textOfPath(std::filesystem::u8path(utf8FromWindows1252(bytes)));
    } catch (const std::exception&) {
        return bytes;
    }
}

}  // namespace orvane::setconvert
