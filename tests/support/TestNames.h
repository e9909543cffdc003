#pragma once

#include <string>

namespace orvane::test {

// A test-name suffix for a version name: "2.08" gives "v2_08".
inline std::string versionCaseName(std::string version) {
    for (char& ch : version) {
        if (ch == '.') ch = '_';
    }
    return "v" + version;
}

}  // namespace orvane::test
