/*
 * Builds the header text and fills in the checksum field of a settings file, both in memory. Field
 * lengths come from the layout constants, and the version's entry decides whether the extra field
 * is present and how many checksum copies are stored.
 */
#include "settingsfile/SettingsFileWriter.h"

#include "settingsfile/LittleEndian.h"
#include "settingsfile/SettingsFileLayout.h"

namespace orvane {
namespace {

// The reader cuts this field at the first NUL but trims no blanks from it, so blank padding would
// come back as part of the text.
constexpr char kExtraHeaderInfoPadding = '\0';

// `text` followed by `padding` up to `fieldLength` characters.
void appendField(std::string& header, const std::string& text, std::size_t fieldLength,
                 char padding) {
    header += text;
    // A longer text is kept whole and shifts every later field; without this test the unsigned
    // subtraction would wrap around.
    if (text.size() < fieldLength) {
        header.append(fieldLength - text.size(), padding);
    }
}

}  // namespace

std::string settingsFileHeader(const VersionEntry& version, const std::string& deviceName,
                               const std::string& deviceID, const std::string& extraHeaderInfo) {
    std::string header;
    appendField(header, deviceName, layout::kDeviceNameFieldLength, layout::kFieldPadding);
    header += layout::kFieldSeparator;
    appendField(header, deviceID, layout::kDeviceIdFieldLength, layout::kFieldPadding);
    header += layout::kFieldSeparator;
    appendField(header, std::string(version.name), layout::kVersionFieldLength,
                layout::kFieldPadding);
    header += layout::kFieldSeparator;
    // The fields so far fill 25+1+12+1+10+1 = 50 bytes; this one brings the header to 62.
    if (version.hasExtraHeaderInfo()) {
        appendField(header, extraHeaderInfo, layout::kExtraHeaderInfoLength,
                    kExtraHeaderInfoPadding);
    }
    return header;
}

void storeChecksum(ByteVector& block, const VersionEntry& version, std::uint16_t checksum) {
    const auto width = static_cast<std::size_t>(version.checksumWidth);
    if (block.size() < width) {
        throw std::out_of_range(kSubscriptOutOfRange);
    }
    std::uint8_t copy[layout::kChecksumLength];
    encodeLittleEndian16(copy, checksum);
    // With a 2626-byte block and width 4, writing starts at 2622, and checksum 0x1234 is stored as
    // 34 12 34 12.
    std::size_t at = block.size() - width;
    for (std::size_t n = 0; n < version.checksumCopies(); ++n) {
        for (const std::uint8_t byte : copy) {
            byteAt(block, at++) = byte;
        }
    }
}

}  // namespace orvane
