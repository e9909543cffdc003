/*
 * Builds settings files in memory from a description of their fields, and writes and reads files
 * as raw bytes. buildSettingsFile takes the sizes from the catalogue entry, then appends header,
 * settings data, checksum and measInfo in that order. The measInfo, and settings bytes that are
 * not given, come from a seed, so equal descriptions give equal files. blockChecksum applies the
 * same bitwise CRC to a finished block.
 */
#include "SettingsFileFixture.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "settingsfile/VersionCatalogue.h"

namespace orvane::test {
namespace {

// The file layout, written down here apart from the library's own constants,
// so that a change there shows in the tests: device name (25 bytes), ';',
// device ID (12), ';', version name (10), ';', then, in a header long enough
// for it, the extra header info (12); the settings data block ends in four
// bytes that the checksum skips and the checksum field, which holds the
// 16-bit checksum low byte first as often as it has room for it.
constexpr std::size_t kDeviceNameField = 25;
constexpr std::size_t kDeviceIdField = 12;
constexpr std::size_t kVersionField = 10;
constexpr std::size_t kExtraHeaderInfoField = 12;
// Three fields and their separators: 25 + 1 + 12 + 1 + 10 + 1.
constexpr std::size_t kHeaderWithoutExtraInfo = 50;
constexpr std::size_t kBytesSkippedBeforeChecksum = 4;
constexpr std::uint8_t kSeparator = ';';
constexpr char kBlank = ' ';

void appendField(ByteVector& out, const std::string& text, std::size_t length, char padding,
                 const char* what) {
    // Checked first, because the unsigned padding count below would wrap for a longer text.
    // "TANK-01" in 25 bytes gets 18 blanks.
    if (text.size() > length) {
        throw std::invalid_argument(std::string("fixture: ") + what +
                                    " longer than its field: " + text);
    }
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), length - text.size(), static_cast<std::uint8_t>(padding));
}

}  // namespace

ByteVector seededBytes(std::uint32_t seed, std::size_t length) {
    ByteVector bytes(length);
    // The addend gives seed 0 a nonzero state; the xorshift steps below would never leave zero.
    std::uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    for (auto& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

std::uint16_t referenceCrc16(const std::uint8_t* data, std::size_t length) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            // The cast drops the bit shifted out: 0x8000 gives 0x10000 ^ 0x1021 = 0x11021, kept as
            // 0x1021.
            crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

std::uint16_t blockChecksum(const ByteVector& block, std::size_t checksumWidth) {
    const std::size_t trailer = checksumWidth + kBytesSkippedBeforeChecksum;
    // Guards the unsigned subtraction below. With a width of 2 the trailer is 6 bytes, and a block
    // of just 6 gives 0, the CRC of no bytes.
    if (block.size() < trailer) {
        throw std::invalid_argument("fixture: block of " + std::to_string(block.size()) +
                                    " bytes has no checksum field of " +
                                    std::to_string(checksumWidth));
    }
    return referenceCrc16(block.data(), block.size() - trailer);
}

ByteVector buildSettingsFile(const SettingsFileContent& content) {
    const VersionEntry* entry = findEntryByName(content.version);
    if (entry == nullptr) {
        throw std::invalid_argument("fixture: unknown version " + content.version);
    }
    const auto settingsSize = static_cast<std::size_t>(entry->settingsSize);
    const auto width = static_cast<std::size_t>(entry->checksumWidth);

    const auto headerSize = static_cast<std::size_t>(entry->headerSize);

    ByteVector file;
    appendField(file, content.deviceName, kDeviceNameField, kBlank, "device name");
    file.push_back(kSeparator);
    appendField(file, content.deviceId, kDeviceIdField, kBlank, "device ID");
    file.push_back(kSeparator);
    // versionField changes only the written text; the layout still follows content.version, so a
    // file can name a version other than the one it is laid out for.
    appendField(file, content.versionField.value_or(content.version), kVersionField, kBlank,
                "version");
    file.push_back(kSeparator);
    if (headerSize > kHeaderWithoutExtraInfo) {
        appendField(file, content.extraHeaderInfo, kExtraHeaderInfoField, '\0',
                    "extra header info");
    }
    // The fields above add up to 50 or 62 bytes; any other size in the catalogue stops here,
    // before the settings land at the wrong offset.
    if (file.size() != headerSize) {
        throw std::logic_error("fixture: header of " + content.version + " has the wrong size");
    }

    ByteVector settings =
        content.settings.value_or(seededBytes(content.seed, settingsSize - width));
    // Generated bytes have this length by construction; only settings given by the caller can
    // fail.
    if (settings.size() != settingsSize - width) {
        throw std::invalid_argument("fixture: " + content.version + " needs " +
                                    std::to_string(settingsSize - width) + " settings bytes, got " +
                                    std::to_string(settings.size()));
    }
    // The checksum field is not appended yet, so only the four skipped bytes are left out of what
    // `settings` holds now.
    const std::uint16_t crc =
        referenceCrc16(settings.data(), settingsSize - width - kBytesSkippedBeforeChecksum);
    // A CRC of 0x6D67 with a width of 4 is stored as 67 6D 67 6D.
    for (std::size_t copy = 0; copy < width / 2; ++copy) {
        settings.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        settings.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    file.insert(file.end(), settings.begin(), settings.end());

    // The shifted seed keeps the measInfo from repeating the generated settings bytes.
    const ByteVector measInfo = seededBytes(content.seed + 1000, content.measInfoLength);
    file.insert(file.end(), measInfo.begin(), measInfo.end());
    return file;
}

namespace {

// A template, so that the stream opens the path in the caller's own type; `name` serves only the
// error message.
template <typename Path>
void writeBytesTo(const Path& path, const std::string& name, const ByteVector& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    // close() has flushed the buffer, so this one test covers a failed open, write or flush.
    if (!out) {
        throw std::runtime_error("fixture: cannot write " + name);
    }
}

template <typename Path>
ByteVector readBytesFrom(const Path& path, const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("fixture: cannot read " + name);
    }
    // Stream buffer iterators keep whitespace bytes, which formatted reading would skip.
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void writeBytes(const std::string& path, const ByteVector& bytes) {
    writeBytesTo(path, path, bytes);
}

ByteVector readBytes(const std::string& path) { return readBytesFrom(path, path); }

void writeBytes(const std::filesystem::path& path, const ByteVector& bytes) {
    writeBytesTo(path, path.u8string(), bytes);
}

ByteVector readBytes(const std::filesystem::path& path) {
    return readBytesFrom(path, path.u8string());
}

ByteVector writeSettingsFile(const std::string& path, const SettingsFileContent& content) {
    ByteVector bytes = buildSettingsFile(content);
    writeBytes(path, bytes);
    return bytes;
}

}  // namespace orvane::test
