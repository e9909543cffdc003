#pragma once

#include <string>

namespace orvane::test {

// `relative` ("field/sub/a.set") below `root`, with the platform's separator
// throughout, as a user of the tool writes the path.
inline std::string nativePathBelow(const std::string& root, const std::string& relative) {
#ifdef _WIN32
    constexpr char kSeparator = '\\';
#else
    constexpr char kSeparator = '/';
#endif
    std::string text = root + kSeparator + relative;
    for (char& ch : text) {
        if (ch == '/') ch = kSeparator;
    }
    return text;
}

}  // namespace orvane::test
