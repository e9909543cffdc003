// Writes a generated settings file into a directory and prints what the library
// reads from it. The trace of the read goes to convert_log.log in the same
// directory.
#include <exception>
#include <iostream>
#include <string>

#include "SettingsFileFixture.h"
#include "driver/DiagnosticLog.h"
#include "settingsfile/SettingsFile.h"
#include "settingsfile/SettingsFileValidator.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: read_sample DIRECTORY\n";
        return 2;
    }
    const std::string directory = argv[1];
    const std::string samplePath = directory + "/tank.set";

    orvane::test::SettingsFileContent content;
    content.version = "2.08";
    content.deviceName = "TANK-NORTH";
    content.deviceId = "4711";
    try {
        orvane::test::writeSettingsFile(samplePath, content);
        orvane::openDiagnosticLog(directory);
        const orvane::SettingsFile file(samplePath);
        orvane::closeDiagnosticLog();
        // The reader has already checked the checksum; this shows the two values.
        orvane::SettingsFileValidator validator(orvane::SoftwareVersion(file.version().id),
                                                file.settingsData());
        const bool valid = validator.isValid();

        std::cout << "Sample file:    " << samplePath << " ("
                  << orvane::test::readBytes(samplePath).size() << " bytes)\n"
                  << "Version:        " << file.version().name << "\n"
                  << "Device name:    " << file.deviceName() << "\n"
                  << "Device ID:      " << file.deviceID() << "\n"
                  << "Settings data:  " << file.settingsData().size() << " bytes\n"
                  << "measInfo data:  " << file.measInfoData().size() << " bytes\n"
                  << "Checksum valid: " << (valid ? "yes" : "no") << " (stored "
                  << validator.fileChecksum() << ", computed " << validator.calculatedChecksum()
                  << ")\n"
                  << "Log:            " << directory << "/convert_log.log\n";
        return valid ? 0 : 1;
    } catch (const std::exception& e) {
        orvane::closeDiagnosticLog();
        std::cerr << "read_sample: " << e.what() << "\n";
        return 1;
    }
}
