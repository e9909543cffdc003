#pragma once

#include <cstdio>
#include <string>

namespace orvane::setconvert {

// `text` as it may go to a terminal or into a line of text output: every
// control character (below 0x20, and DEL) as \xNN, so that a header with ESC,
// BEL or a line end in it can neither drive the terminal nor break a line in
// two. JSON output has its own escapes and takes the text as it is.
inline std::string shown(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
            result += escape;
        } else {
            result += ch;
        }
    }
    return result;
}

}  // namespace orvane::setconvert
