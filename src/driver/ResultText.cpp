/*
 * Builds the report of a conversion as text and, in a separate step, fits it into the caller's
 * fixed buffer, where a long text is cut.
 */
#include "driver/ResultText.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace orvane {

std::string buildResultText(const std::string& foundVersion, const std::string& deviceName,
                            const std::string& deviceId, bool converted,
                            const std::string& convertedTo) {
    std::ostringstream text;
    text << kFoundVersionPrefix << foundVersion << '\n';
    text << kDeviceNamePrefix << deviceName << '\n';
    text << kDeviceIdPrefix << deviceId << '\n';
    text << '\n';
    if (converted) {
        text << kConvertedPrefix << convertedTo;
    } else {
        text << kNotConvertedLine;
    }
    return text.str();
}

void copyResultText(const std::string& text, char* buffer) {
    // One byte is kept for the NUL: of a 300-character text, 254 characters are copied and the NUL
    // lands at index 254.
    const std::size_t length = std::min(text.size(), kResultTextBufferSize - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

}  // namespace orvane
