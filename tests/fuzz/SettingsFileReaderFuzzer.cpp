// Fuzz target: any bytes as a settings file, read by the settings file reader
// and its field readers, and checked by the validator of every version. Each
// result is compared with what the bytes say, worked out here independently
// (checksums by the fixture's bit-by-bit CRC): a reader that crashes, leaks,
// throws anything but its documented exceptions or returns other bytes than
// the file holds is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzWorkFolder.h"
#include "SettingsFileFixture.h"
#include "settingsfile/SettingsFile.h"
#include "settingsfile/SettingsFileLayout.h"
#include "settingsfile/SettingsFileValidator.h"
#include "settingsfile/SoftwareVersion.h"
#include "settingsfile/VersionCatalogue.h"

namespace {

using orvane::ByteVector;
using orvane::fuzz::fail;
using orvane::fuzz::require;

struct Input {
    const std::uint8_t* data;
    std::size_t size;

    ByteVector range(std::size_t offset, std::size_t length) const {
        if (offset >= size) return {};
        const std::size_t end = std::min(size, offset + length);
        return ByteVector(data + offset, data + end);
    }
};

// The checksum that the block stores, low byte first, and whether it matches
// the CRC of the covered bytes.
bool storedChecksumMatches(const ByteVector& block, std::size_t width) {
    const std::size_t field = block.size() - width;
    const auto stored = static_cast<std::uint16_t>(block[field] | (block[field + 1] << 8));
    return stored == orvane::test::blockChecksum(block, width);
}

void checkVersion(const std::string& path, const Input& input, const orvane::VersionEntry& entry) {
    const auto header = static_cast<std::size_t>(entry.headerSize);
    const auto length = static_cast<std::size_t>(orvane::settingsSizeById(entry.id));

    // The block is always settingsSize bytes: the file's bytes, then zeros.
    const ByteVector block = orvane::SettingsFile::convertToVector(path, entry.id);
    ByteVector expected = input.range(header, length);
    expected.resize(length, 0);
    require(block == expected, "convertToVector differs from the file's bytes");

    // measInfo is everything after the block.
    const ByteVector measInfo =
        orvane::SettingsFile::convertMeasInfoToVector(path, orvane::SoftwareVersion(entry.id));
    require(measInfo == input.range(header + length, input.size),
            "convertMeasInfoToVector differs from the file's bytes");

    if (entry.id == orvane::kNoneVersionId) return;
    const auto width = static_cast<std::size_t>(entry.checksumWidth);
    orvane::SettingsFileValidator validator(orvane::SoftwareVersion(entry.id), block);
    require(validator.isValid() == storedChecksumMatches(block, width),
            "the validator and the CRC of the covered bytes disagree");

    // A block shorter than its checksum field is refused as out of range.
    const ByteVector shortBlock = input.range(header, width + 3);
    try {
        orvane::SettingsFileValidator shortValidator(orvane::SoftwareVersion(entry.id),
                                                     shortBlock);
        shortValidator.isValid();
        fail("the validator accepted a block shorter than its checksum field");
    } catch (const std::out_of_range&) {
    }
}

void checkFile(const std::string& path, const Input& input) {
    const std::string versionText = orvane::SettingsFile::getVersionText(path);
    require(versionText.size() <= orvane::layout::kVersionReadLength, "version text too long");
    require(orvane::SettingsFile::getDeviceName(path).size() <=
                orvane::layout::kDeviceNameReadLength,
            "device name too long");
    require(orvane::SettingsFile::getDeviceID(path).size() <= orvane::layout::kDeviceIdFieldLength,
            "device ID too long");
    require(orvane::SettingsFile::getExtraHeaderInfo(path).size() <=
                orvane::layout::kExtraHeaderInfoLength,
            "extra header info too long");

    // The field readers for the version that the file names, for the "NONE"
    // entry (an empty block) and for one more version that the bytes choose.
    const orvane::VersionEntry* entry = orvane::findEntryByName(versionText);
    const auto& catalogue = orvane::versionCatalogue();
    if (entry != nullptr) checkVersion(path, input, *entry);
    checkVersion(path, input, catalogue.back());
    checkVersion(path, input, catalogue[input.size % (catalogue.size() - 1)]);

    try {
        orvane::SettingsFile file(path);
        require(entry != nullptr, "a file of an unknown version was read");
        require(file.version().id == entry->id, "another version than the file names");
        const auto header = static_cast<std::size_t>(entry->headerSize);
        const auto length = static_cast<std::size_t>(entry->settingsSize);
        require(input.size >= header + length, "a file shorter than its block was read");
        require(file.settingsData() == input.range(header, length), "settings block differs");
        require(storedChecksumMatches(file.settingsData(),
                                      static_cast<std::size_t>(entry->checksumWidth)),
                "a block with a wrong checksum was read");
        require(file.measInfoData() == input.range(header + length, input.size),
                "measInfo block differs");
    } catch (const std::invalid_argument& e) {
        const std::string message = e.what();
        require(message == orvane::kInvalidSettingsFile || message == orvane::kWrongCrc,
                "refused with an unknown message: " + message);
    } catch (const std::out_of_range&) {
        require(entry != nullptr, "out_of_range for an unknown version");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path = orvane::fuzz::workFolder() / "input.set";
    orvane::fuzz::writeFile(path, data, size);
    checkFile(path.string(), Input{data, size});
    return 0;
}
