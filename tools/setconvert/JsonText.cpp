#include "JsonText.h"

#include <ostream>
#include <stdexcept>

#include "platform/PathText.h"

namespace orvane::setconvert {

Json jsonText(const std::string& narrow) {
    // The library's own reading of a narrow text (the ANSI code page on
    // Windows, bytes elsewhere), given back as UTF-8.
    try {
        return pathFromText(narrow).u8string();
    } catch (const std::runtime_error&) {
        return narrow;  // no text of the code page: writeJson replaces what is no UTF-8
    }
}

void writeJson(std::ostream& out, const Json& document) {
    constexpr int kIndent = 2;
    out << document.dump(kIndent, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace orvane::setconvert
