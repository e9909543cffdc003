#pragma once

#include <cstddef>

// Layout of a settings file, shared by the reader (SettingsFile), the checksum
// check (SettingsFileValidator) and the writer (SettingsFileWriter); written up
// in doc/file-format.md. The three sizes that depend on the version come from
// its catalogue entry (VersionEntry: headerSize, settingsSize, checksumWidth).
//
//   offset  length  field
//        0      25  device name, padded with blanks (readers take bytes 0-23)
//       25       1  ';'
//       26      12  device ID, padded with blanks
//       38       1  ';'
//       39      10  software version name, padded with blanks (readers take 39-47)
//       49       1  ';'
//       50      12  extra header info, only in files whose header is 62 bytes
//
// The settings data block follows at the version's headerSize (50 or 62) and
// is settingsSize bytes long: the bytes the checksum covers, four bytes it does
// not cover, then the checksum field (checksumWidth bytes, low byte first; a
// 4-byte field holds the two bytes twice). The measInfo block runs from the end
// of the settings data block to the end of the file.
namespace orvane::layout {

inline constexpr std::size_t kDeviceNameOffset = 0;
inline constexpr std::size_t kDeviceNameFieldLength = 25;
inline constexpr std::size_t kDeviceNameReadLength = 24;

inline constexpr std::size_t kDeviceIdOffset = 26;
inline constexpr std::size_t kDeviceIdFieldLength = 12;

inline constexpr std::size_t kVersionOffset = 39;
inline constexpr std::size_t kVersionFieldLength = 10;
// Of the ten bytes read at kVersionOffset only the first nine count.
inline constexpr std::size_t kVersionReadLength = 9;

inline constexpr std::size_t kExtraHeaderInfoOffset = 50;
inline constexpr std::size_t kExtraHeaderInfoLength = 12;

inline constexpr char kFieldSeparator = ';';
inline constexpr char kFieldPadding = ' ';

// A header long enough to hold the extra header info field (62 bytes, against
// the 50 of family 0) carries it.
inline constexpr std::size_t kHeaderSizeWithExtraHeaderInfo =
    kExtraHeaderInfoOffset + kExtraHeaderInfoLength;

// Bytes between the covered settings bytes and the checksum field.
inline constexpr std::size_t kUncoveredBytesBeforeChecksum = 4;

// One copy of the 16-bit checksum; a field of checksumWidth bytes holds
// checksumWidth / kChecksumLength copies, and readers compare the first.
inline constexpr std::size_t kChecksumLength = 2;

}  // namespace orvane::layout
