#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace orvane::test {

// A version name as an element of a file or test name: "2.08" gives "2_08",
// as the working files name the versions they passed.
inline std::string versionNameElement(std::string version) {
    for (char& ch : version) {
        if (ch == '.') ch = '_';
    }
    return version;
}

// A test-name suffix for a version name: "2.08" gives "v2_08".
inline std::string versionCaseName(const std::string& version) {
    return "v" + versionNameElement(version);
}

// A checksum as setconvert shows it: "0x6D67".
inline std::string hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace orvane::test
