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

void writeJson(std::ostream& out, const Json& document) {
    constexpr int kIndent = 2;
    out << document.dump(kIndent, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace orvane::setconvert
