#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "settingsfile/ByteVector.h"

namespace orvane::test {

// What a generated settings file holds. Text fields are written as given
// (NULs and tabs included) and padded with blanks to their field; the file
// gets the layout of the catalogue version `version` and a correct checksum.
struct SettingsFileContent {
    std::string version = "2.17";             // catalogue name that fixes the layout
    std::optional<std::string> versionField;  // written in place of `version` when set
    std::string deviceName = "TANK-01";       // at most 25 bytes
    std::string deviceId = "7";               // at most 12 bytes
    // Families 1, 2 and 4 only: at most 12 bytes, padded with NULs to 12.
    std::string extraHeaderInfo = "EXTRA-HEADER";
    // The settings bytes before the checksum field (settingsSize - checksumWidth
    // bytes); generated from `seed` when not given.
    std::optional<ByteVector> settings;
    std::uint32_t seed = 1;
    std::size_t measInfoLength = 32;  // measInfo bytes, generated from `seed`
};

// The bytes of the file that `content` describes. Throws std::invalid_argument
// for an unknown version or a field that does not fit.
ByteVector buildSettingsFile(const SettingsFileContent& content);

// Writes `bytes` to `path`, replacing the file. Throws std::runtime_error when
// it cannot.
void writeBytes(const std::string& path, const ByteVector& bytes);

// Reads the whole file; throws std::runtime_error when it cannot.
ByteVector readBytes(const std::string& path);

// The same for a path value: on Windows the file is opened by its wide name,
// apart from the narrow (ANSI) texts that the library takes.
void writeBytes(const std::filesystem::path& path, const ByteVector& bytes);
ByteVector readBytes(const std::filesystem::path& path);

// Builds the file that `content` describes at `path` and returns its bytes.
ByteVector writeSettingsFile(const std::string& path, const SettingsFileContent& content);

// Deterministic pseudo-random bytes for settings and measInfo blocks.
ByteVector seededBytes(std::uint32_t seed, std::size_t length);

// CRC-16/XMODEM computed bit by bit, independently of the library's table.
std::uint16_t referenceCrc16(const std::uint8_t* data, std::size_t length);

// referenceCrc16 of the bytes that the checksum of a whole settings data block
// covers: all but its last checksumWidth + 4 bytes.
std::uint16_t blockChecksum(const ByteVector& block, std::size_t checksumWidth);

}  // namespace orvane::test
