#include "JsonText.h"

#include <ostream>

#ifdef _WIN32
#    include <windows.h>
#endif

namespace orvane::setconvert {

Json jsonText(const std::string& narrow) {
#ifdef _WIN32
    if (narrow.empty()) {
        return std::string();
    }
    const int length = static_cast<int>(narrow.size());
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, narrow.data(), length, nullptr, 0);
    if (wideLength <= 0) {
        return narrow;
    }
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, narrow.data(), length, wide.data(), wideLength);
    const int utf8Length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(utf8Length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), utf8Length, nullptr,
                        nullptr);
    return utf8;
#else
    return narrow;
#endif
}

void writeJson(std::ostream& out, const Json& document) {
    constexpr int kIndent = 2;
    out << document.dump(kIndent, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace orvane::setconvert
