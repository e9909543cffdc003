/*
 * Writes byte positions and byte values as text for a person, a position in decimal first and then
 * in hex.
 */
#include "ByteText.h"

#include <cstdio>

namespace orvane::setconvert {

std::string offsetText(std::size_t offset) {
    char hex[24];
    std::snprintf(hex, sizeof hex, "0x%04zX", offset);
    return std::to_string(offset) + " (" + hex + ")";
}

std::string rangeText(std::size_t offset, std::size_t size) {
    // Size 0 is treated like one byte, so that offset + size - 1 below cannot fall before the
    // offset; offset 2508 with size 2 ends at 2509.
    if (size <= 1) return offsetText(offset);
    char hex[48];
    std::snprintf(hex, sizeof hex, "0x%04zX-0x%04zX", offset, offset + size - 1);
    return std::to_string(offset) + "-" + std::to_string(offset + size - 1) + " (" + hex + ")";
}

std::string hexText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned>(byte));
        text += (text.empty() ? "" : " ") + std::string(two);
    }
    return text;
}

std::string hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

}  // namespace orvane::setconvert
