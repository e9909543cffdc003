// Writes the settings files that the C host programs convert, into the folder
// given as the only argument: one file per version of the hosts' case table,
// named after the version ("2_08.set"), and "bad_crc.set", a 2.15 file whose
// checksum does not match.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "SettingsFileFixture.h"
#include "TestNames.h"

namespace {

constexpr const char* kVersions[] = {"2.08", "N1.03", "2.53", "3.25", "2.17"};
constexpr std::size_t kMeasInfoLength = 64;

orvane::test::SettingsFileContent hostContent(const std::string& version) {
    orvane::test::SettingsFileContent content;
    content.version = version;
    content.deviceName = "HOST-DEVICE";
    content.deviceId = "4711";
    content.measInfoLength = kMeasInfoLength;
    return content;
}

std::string fileName(const std::string& version) {
    return orvane::test::versionNameElement(version) + ".set";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_host_fixtures FOLDER\n";
        return 2;
    }
    try {
        const std::string folder = argv[1];
        std::filesystem::create_directories(folder);
        for (const char* version : kVersions) {
            orvane::test::writeSettingsFile(folder + "/" + fileName(version), hostContent(version));
        }
        orvane::ByteVector bad = orvane::test::buildSettingsFile(hostContent("2.15"));
        bad[50 + 100] ^= 0x01;  // a covered settings byte: the stored checksum no longer fits
        orvane::test::writeBytes(folder + "/bad_crc.set", bad);
    } catch (const std::exception& e) {
        std::cerr << "write_host_fixtures: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
