#pragma once

#include <cstdint>

#include "settingsfile/ByteVector.h"
#include "settingsfile/SoftwareVersion.h"

namespace orvane {

// Holds one settings data block with its version, reads the checksum stored in
// it and computes the one it should carry (CRC-16/XMODEM of the covered bytes,
// that is all but the last checksumWidth + 4 bytes).
class SettingsFileValidator {
  public:
    // Copies both arguments and reads the stored checksum from the first two
    // bytes of the checksum field, low byte first. Throws std::out_of_range
    // ("invalid vector<T> subscript") when `data` is shorter than the field.
    SettingsFileValidator(SoftwareVersion version, ByteVector data);

    // Computes, stores and returns the checksum of the covered bytes. Throws
    // std::out_of_range when the data is shorter than checksumWidth + 4.
    std::uint16_t calculateChecksum();

    // Computes the checksum, logs both values and tells whether they are equal.
    bool isValid();

    std::uint32_t fileChecksum() const { return fileChecksum_; }
    std::uint32_t calculatedChecksum() const { return calculatedChecksum_; }

  private:
    std::size_t checksumWidth() const;

    std::uint32_t fileChecksum_ = 0;
    std::uint32_t calculatedChecksum_ = 0;
    SoftwareVersion version_;
    ByteVector data_;
};

}  // namespace orvane
