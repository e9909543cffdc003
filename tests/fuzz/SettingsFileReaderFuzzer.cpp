// Fuzz target: any bytes as a settings file, read by the settings file reader
// and its field readers, and checked by the validator. Each result is
// compared with the model of the file (SettingsFileModel.h), which takes the
// versions' sizes, the header's fields and the checksum from its own table
// and code, not from the library's: a reader that crashes, leaks, throws
// anything but its documented exceptions, returns other bytes than the file
// holds, refuses a file that the model finds valid (or for another reason
// than the model's), or accepts one that it does not, is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzWorkFolder.h"
#include "SettingsFileModel.h"
#include "settingsfile/SettingsFile.h"
#include "settingsfile/SettingsFileValidator.h"
#include "settingsfile/SoftwareVersion.h"

namespace {

namespace model = orvane::model;
using orvane::fuzz::fail;
using orvane::fuzz::require;

// The library's block readers and validator for one version of the model.
void checkVersion(const std::string& path, const model::Bytes& file,
                  const model::Version& version) {
    const std::string name = version.name;
    // The block is always settingsSize bytes: the file's bytes, then zeros.
    model::Bytes expected = model::range(file, version.headerSize, version.settingsSize);
    expected.resize(version.settingsSize, 0);
    const model::Bytes block = orvane::SettingsFile::convertToVector(path, version.id);
    require(block == expected, "convertToVector differs from the file's bytes for " + name);

    // measInfo is everything after the block.
    const model::Bytes measInfo =
        orvane::SettingsFile::convertMeasInfoToVector(path, orvane::SoftwareVersion(version.id));
    require(measInfo == model::range(file, version.headerSize + version.settingsSize, file.size()),
            "convertMeasInfoToVector differs from the file's bytes for " + name);

    orvane::SettingsFileValidator validator(orvane::SoftwareVersion(version.id), block);
    require(validator.isValid() == (model::storedAt(block, block.size() - version.checksumWidth) ==
                                    model::blockChecksum(block, version)),
            "the validator and the CRC of the covered bytes disagree for " + name);

    // A block shorter than its checksum field and the four bytes before it
    // is refused as out of range.
    const model::Bytes shortBlock =
        model::range(file, version.headerSize, version.checksumWidth + model::kUncovered - 1);
    try {
        orvane::SettingsFileValidator shortValidator(orvane::SoftwareVersion(version.id),
                                                     shortBlock);
        shortValidator.isValid();
        fail("the validator accepted a block shorter than its checksum field for " + name);
    } catch (const std::out_of_range&) {
    }
}

void checkFile(const std::string& path, const model::Bytes& file) {
    const model::Reading reading = model::read(file);
    require(orvane::SettingsFile::getVersionText(path) == reading.versionText,
            "the version text is not the model's");
    require(orvane::SettingsFile::getDeviceName(path) == reading.deviceName,
            "the device name is not the model's");
    require(orvane::SettingsFile::getDeviceID(path) == reading.deviceId,
            "the device ID is not the model's");
    require(orvane::SettingsFile::getExtraHeaderInfo(path) == reading.extraHeaderInfo,
            "the extra header info is not the model's");

    // The block readers for the version that the file names, for one more
    // version that the bytes choose, and for an id no version has (an empty
    // block).
    if (reading.version != nullptr) checkVersion(path, file, *reading.version);
    checkVersion(path, file, model::kVersions[file.size() % model::kVersions.size()]);
    require(orvane::SettingsFile::convertToVector(path, 0).empty(),
            "convertToVector read a block for an id that no version has");

    try {
        orvane::SettingsFile read(path);
        require(reading.valid(),
                "a file that the model refuses (" + reading.refusal() + ") was read");
        require(read.version().id == reading.version->id, "another version than the file names");
        require(read.settingsData() == reading.block, "settings block differs");
        require(read.measInfoData() == reading.measInfo, "measInfo block differs");
        require(read.deviceName() == reading.deviceName, "device name differs");
        require(read.deviceID() == reading.deviceId, "device ID differs");
        require(read.extraHeaderInfo() == reading.extraHeaderInfo, "extra header info differs");
    } catch (const std::invalid_argument& e) {
        require(!reading.valid(), std::string("a valid file was refused: ") + e.what());
        require(e.what() == reading.refusal(), "refused with " + std::string(e.what()) +
                                                   " where the model says " + reading.refusal());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path = orvane::fuzz::workFolder() / "input.set";
    orvane::fuzz::writeFile(path, data, size);
    checkFile(path.string(), model::Bytes(data, data + size));
    return 0;
}
