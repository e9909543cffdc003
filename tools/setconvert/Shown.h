#pragma once

#include <cstdio>
#include <string>

namespace orvane::setconvert {

// `text` as it may go to a terminal or into a line of text output: every
// control character (below 0x20, DEL, and U+0080 to U+009F in UTF-8, which a
// terminal may take as commands too) as \xNN, so that a header with ESC, BEL
// or a line end in it can neither drive the terminal nor break a line in two.
// JSON output has its own escapes and takes the text as it is.
inline std::string shown(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(next));
            result += escape;
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
            result += escape;
        } else {
            result += text[i];
        }
    }
    return result;
}

}  // namespace orvane::setconvert
