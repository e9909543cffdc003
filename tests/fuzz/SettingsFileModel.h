#pragma once

// What a settings file is and what a conversion must make of it, written for
// the fuzz targets from the description of the file format and of a call,
// sharing nothing with the library: its own table of the known versions, its
// own bit-by-bit CRC, its own reading of the header. A target compares the
// library with this model, so that a wrong table entry, writer or reader in
// the library shows as a difference, not only a crash.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::model {

using Bytes = std::vector<std::uint8_t>;

// One known software version: its catalogue id, its device family, and the
// layout of its files (header, settings data block, checksum field at the end
// of the block).
struct Version {
    const char* name;
    int id;
    int family;
    std::size_t headerSize;
    std::size_t settingsSize;
    std::size_t checksumWidth;  // 4: the checksum stands twice, 2: once
};

// Every known version, oldest first within its family; the last of a family
// is its newest. 1.77.02 belongs to family 0 but no step leads from or to it.
inline constexpr std::array<Version, 26> kVersions{{
    {"2.08", 1, 0, 50, 2626, 4},  {"2.10", 2, 0, 50, 2656, 4},  {"2.12", 3, 0, 50, 2659, 4},
    {"2.13", 4, 0, 50, 2659, 4},  {"2.14", 5, 0, 50, 2659, 4},  {"2.15", 7, 0, 50, 2675, 4},
    {"2.16", 8, 0, 50, 2675, 4},  {"2.17", 9, 0, 50, 2740, 4},  {"1.77.02", 6, 0, 50, 2659, 4},
    {"N1.03", 10, 1, 62, 407, 2}, {"N1.04", 11, 1, 62, 407, 2}, {"N1.05", 12, 1, 62, 407, 2},
    {"N1.06", 13, 1, 62, 407, 2}, {"N1.07", 14, 1, 62, 407, 2}, {"N1.08", 15, 1, 62, 422, 2},
    {"2.53", 16, 2, 62, 422, 2},  {"2.54", 17, 2, 62, 422, 2},  {"2.55", 18, 2, 62, 422, 2},
    {"2.56", 19, 2, 62, 422, 2},  {"2.57", 20, 2, 62, 422, 2},  {"2.58", 21, 2, 62, 422, 2},
    {"2.59", 22, 2, 62, 422, 2},  {"3.25", 23, 4, 62, 466, 2},  {"3.26", 24, 4, 62, 466, 2},
    {"3.27", 25, 4, 62, 466, 2},  {"3.28", 26, 4, 62, 466, 2},
}};

inline constexpr const char* kUnknownOrShort = "Invalid settings file";
inline constexpr const char* kWrongChecksum = "Wrong CRC";

// The header fields: where they stand and how many bytes a reader takes.
inline constexpr std::size_t kNameOffset = 0;
inline constexpr std::size_t kNameRead = 24;
inline constexpr std::size_t kNameField = 25;
inline constexpr std::size_t kIdOffset = 26;
inline constexpr std::size_t kIdField = 12;
inline constexpr std::size_t kVersionOffset = 39;
inline constexpr std::size_t kVersionRead = 9;
inline constexpr std::size_t kVersionField = 10;
inline constexpr std::size_t kExtraOffset = 50;
inline constexpr std::size_t kExtraField = 12;
// The four bytes before the checksum field are not covered by it.
inline constexpr std::size_t kUncovered = 4;

inline const Version* versionNamed(const std::string& name) {
    for (const Version& version : kVersions) {
        if (name == version.name) return &version;
    }
    return nullptr;
}

inline const Version& newestOf(int family) {
    const Version* newest = nullptr;
    for (const Version& version : kVersions) {
        if (version.family == family && std::string(version.name) != "1.77.02") newest = &version;
    }
    return *newest;
}

// True when a conversion takes a file of `version` on: it is neither the
// newest of its family nor 1.77.02, from which no step leads.
inline bool isConverted(const Version& version) {
    return &newestOf(version.family) != &version && std::string(version.name) != "1.77.02";
}

// CRC-16/XMODEM (polynomial 0x1021, start 0, nothing reflected, no final
// XOR), one bit at a time: "123456789" gives 0x31C3.
inline std::uint16_t crc16(const std::uint8_t* bytes, std::size_t length) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                      : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

// The checksum a block of `version` must store: the CRC of its covered bytes.
inline std::uint16_t blockChecksum(const Bytes& block, const Version& version) {
    return crc16(block.data(), block.size() - version.checksumWidth - kUncovered);
}

// The checksum stored at `at` of the block, low byte first.
inline std::uint16_t storedAt(const Bytes& block, std::size_t at) {
    return static_cast<std::uint16_t>(block[at] | (block[at + 1] << 8));
}

// True when every copy of the checksum in the block is the CRC of its
// covered bytes (readers look at the first copy only; a writer writes all).
inline bool everyChecksumCopyValid(const Bytes& block, const Version& version) {
    if (block.size() != version.settingsSize) return false;
    const std::uint16_t crc = blockChecksum(block, version);
    for (std::size_t at = block.size() - version.checksumWidth; at < block.size(); at += 2) {
        if (storedAt(block, at) != crc) return false;
    }
    return true;
}

// `length` bytes of the file from `offset`, as far as the file goes.
inline Bytes range(const Bytes& file, std::size_t offset, std::size_t length) {
    if (offset >= file.size()) return {};
    const std::size_t end = offset + length < file.size() ? offset + length : file.size();
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset),
                 file.begin() + static_cast<std::ptrdiff_t>(end));
}

// A header text: the bytes up to the first NUL, and with `trim` without the
// spaces and tabs at either end.
inline std::string fieldText(const Bytes& file, std::size_t offset, std::size_t length, bool trim) {
    std::string text;
    for (const std::uint8_t byte : range(file, offset, length)) {
        if (byte == 0) break;
        text += static_cast<char>(byte);
    }
    if (trim) {
        const std::size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos) return {};
        text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }
    return text;
}

// What the reader makes of a file.
struct Reading {
    std::string versionText;
    const Version* version = nullptr;  // nullptr: not a known version
    Bytes block;                       // settingsSize bytes, zeros past the file's end
    Bytes measInfo;                    // everything after the block
    bool checksumMatches = false;      // the first copy against the covered bytes
    bool complete = false;             // the file holds the whole block
    std::string deviceName, deviceId, extraHeaderInfo;

    bool valid() const { return version != nullptr && checksumMatches && complete; }
    // The text a refused file fails with, in the reader's order: the
    // version, then the checksum, then a block the file does not hold.
    std::string refusal() const {
        if (version == nullptr) return kUnknownOrShort;
        if (!checksumMatches) return kWrongChecksum;
        return kUnknownOrShort;
    }
};

inline Reading read(const Bytes& file) {
    Reading reading;
    reading.versionText = fieldText(file, kVersionOffset, kVersionRead, true);
    reading.version = versionNamed(reading.versionText);
    reading.deviceName = fieldText(file, kNameOffset, kNameRead, true);
    reading.deviceId = fieldText(file, kIdOffset, kIdField, true);
    reading.extraHeaderInfo = fieldText(file, kExtraOffset, kExtraField, false);
    if (reading.version == nullptr) return reading;
    const Version& version = *reading.version;
    reading.block = range(file, version.headerSize, version.settingsSize);
    reading.complete = reading.block.size() == version.settingsSize;
    reading.block.resize(version.settingsSize, 0);
    reading.checksumMatches =
        storedAt(reading.block, version.settingsSize - version.checksumWidth) ==
        blockChecksum(reading.block, version);
    reading.measInfo = range(file, version.headerSize + version.settingsSize, file.size());
    return reading;
}

// The header that a conversion writes for `version`: the device name, ID and
// version name each padded with blanks to its field and followed by ';', and
// for families other than 0 the extra header info padded with NULs.
inline Bytes header(const Version& version, const Reading& from) {
    std::string text;
    auto field = [&text](const std::string& value, std::size_t length, char padding) {
        text += value;
        text.append(length > value.size() ? length - value.size() : 0, padding);
    };
    field(from.deviceName, kNameField, ' ');
    text += ';';
    field(from.deviceId, kIdField, ' ');
    text += ';';
    field(version.name, kVersionField, ' ');
    text += ';';
    if (version.headerSize > kExtraOffset) field(from.extraHeaderInfo, kExtraField, '\0');
    return Bytes(text.begin(), text.end());
}

// The result text of a successful call.
inline std::string resultText(const Reading& from) {
    const Version& version = *from.version;
    std::string text = "Found version: " + from.versionText + "\nDevice name: " + from.deviceName +
                       "\nDevice id: " + from.deviceId + "\n\n";
    if (isConverted(version)) {
        return text + "Succesfully converted to v" + newestOf(version.family).name;
    }
    return text + "The set file was not converted. Maybe this is already for the last version...";
}

// Why the output of a successful call of `input` is wrong, or an empty text
// when it is right: a byte copy of a file that is not converted; otherwise
// a file of the family's newest version with the header rebuilt from the
// input's, a settings block of that version whose every checksum copy is
// right (the block unchanged where the steps have no rules: families 2 and
// 4), and the measInfo block byte for byte.
inline std::string outputFault(const Reading& input, const Bytes& inputFile, const Bytes& output) {
    const Version& from = *input.version;
    if (!isConverted(from)) {
        return output == inputFile ? "" : "a file that is not converted was not copied unchanged";
    }
    const Version& to = newestOf(from.family);
    const Bytes expectedHeader = header(to, input);
    if (output.size() < to.headerSize + to.settingsSize) return "the output is too short";
    if (range(output, 0, to.headerSize) != expectedHeader) return "the output's header is wrong";
    const Bytes block = range(output, to.headerSize, to.settingsSize);
    if (!everyChecksumCopyValid(block, to)) return "a checksum copy of the output is wrong";
    if ((from.family == 2 || from.family == 4) && block != input.block) {
        return "a block that no rule changes was changed";
    }
    if (range(output, to.headerSize + to.settingsSize, output.size()) != input.measInfo) {
        return "the measInfo block changed";
    }
    return {};
}

}  // namespace orvane::model
