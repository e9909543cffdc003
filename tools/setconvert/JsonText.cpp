#include "JsonText.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <ostream>
#include <vector>

#include "CoreForTools.h"
#include "platform/PathText.h"

namespace orvane::setconvert {

namespace {

std::mutex keptNamesLock;
std::atomic<bool> anyNameKept{false};  // most runs keep none: no lock for them
std::vector<std::string>& keptNames() {
    static std::vector<std::string> names;
    return names;
}

// The library's own reading of a narrow text (the ANSI code page on
// Windows, bytes elsewhere), given back as UTF-8, the kept names in it as
// they are. A text that is none of the code page stays as it is.
std::string utf8OfNarrow(const std::string& narrow) {
    if (!anyNameKept.load(std::memory_order_acquire)) {
        return utf8FromNarrow(narrow).value_or(narrow);
    }
    std::vector<std::string> names;
    {
        const std::lock_guard<std::mutex> lock(keptNamesLock);
        names = keptNames();
    }
    std::string utf8;
    std::size_t from = 0;
    const auto convert = [&utf8, &narrow](std::size_t start, std::size_t end) {
        const std::string piece = narrow.substr(start, end - start);
        utf8 += utf8FromNarrow(piece).value_or(piece);
    };
    while (!names.empty()) {
        // The kept name that comes first from here, the longest there.
        std::size_t first = std::string::npos;
        std::size_t length = 0;
        for (const std::string& name : names) {
            const std::size_t at = narrow.find(name, from);
            if (at < first || (at == first && at != std::string::npos && name.size() > length)) {
                first = at;
                length = name.size();
            }
        }
        if (first == std::string::npos) break;
        convert(from, first);
        utf8.append(narrow, first, length);
        from = first + length;
    }
    convert(from, narrow.size());
    return utf8;
}

}  // namespace

void keepUtf8Name(const std::string& utf8Name) {
    if (utf8Name.empty()) return;
    const std::lock_guard<std::mutex> lock(keptNamesLock);
    std::vector<std::string>& names = keptNames();
    if (std::find(names.begin(), names.end(), utf8Name) == names.end()) {
        names.push_back(utf8Name);
    }
    anyNameKept.store(true, std::memory_order_release);
}

// writeJson replaces what is still no UTF-8.
Json jsonText(const std::string& narrow) { return utf8OfNarrow(narrow); }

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

std::string utf8Text(const std::string& narrow) {
    const std::string text = utf8OfNarrow(narrow);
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
