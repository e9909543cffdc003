#include "JsonText.h"

#include <ostream>

#include "CoreForTools.h"
#include "platform/PathText.h"

namespace orvane::setconvert {

Json jsonText(const std::string& narrow) {
    // The library's own reading of a narrow text (the ANSI code page on
    // Windows, bytes elsewhere), given back as UTF-8. A text that is none of
    // the code page stays as it is: writeJson replaces what is no UTF-8.
    return utf8FromNarrow(narrow).value_or(narrow);
}

namespace {

// The length of the UTF-8 sequence at text[i]; 0 when none starts there.
std::size_t utf8SequenceAt(const std::string& text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (at(i + 1) < low || at(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string utf8Text(const std::string& narrow) {
    const std::string text = utf8FromNarrow(narrow).value_or(narrow);
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = utf8SequenceAt(text, i)) {
            valid.append(text, i, length);
            i += length;
        } else {
            valid += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        }
    }
    return valid;
}

bool isUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceAt(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

void writeJson(std::ostream& out, const Json& document) {
    constexpr int kIndent = 2;
    out << document.dump(kIndent, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace orvane::setconvert
