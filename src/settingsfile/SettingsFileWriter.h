#pragma once

#include <cstdint>
#include <string>

#include "settingsfile/ByteVector.h"
#include "settingsfile/VersionCatalogue.h"

namespace orvane {

// The header of a settings file of `version`: the device name, the device ID
// and the version's name, each padded with blanks to its field and followed
// by ';', then, when the version's header holds it, `extraHeaderInfo` padded
// with NULs to its 12 bytes (which the reader cuts off), so that the settings
// data block starts at the version's headerSize. The texts are taken as they
// are; the reader never delivers one longer than its field.
std::string settingsFileHeader(const VersionEntry& version, const std::string& deviceName,
                               const std::string& deviceID, const std::string& extraHeaderInfo);

// Stores `checksum` in the checksum field at the end of `block`, low byte
// first, as many times as the field of `version` holds it (low, high, low,
// high in a field of 4 bytes). Throws std::out_of_range ("invalid vector<T>
// subscript") when the block is shorter than the field.
void storeChecksum(ByteVector& block, const VersionEntry& version, std::uint16_t checksum);

// Writes one settings file into `File`, the file it is handed (a working
// file or an output, which the caller chose and made): the header, the
// settings data block and the measInfo block, in that order. Writes no log
// line: its caller logs each part, and completes the file (commit()) once
// every part is in. `File` has write(bytes, size), false when the file is not
// open or the write failed (a failure stays: every later part fails too).
//
// No method throws for a file error: the file's problem() and reason() tell.
template <typename File>
class SettingsFileWriter {
  public:
    explicit SettingsFileWriter(File& file) : file_(file) {}

    // Each appends its part; false when the file is not open or the write
    // failed.
    bool writeHeader(const std::string& header) {
        return file_.write(header.data(), header.size());
    }
    bool writeSettingsData(const ByteVector& block) {
        return file_.write(block.data(), block.size());
    }
    bool writeMeasInfo(const ByteVector& measInfo) {
        return file_.write(measInfo.data(), measInfo.size());
    }

  private:
    File& file_;
};

}  // namespace orvane
