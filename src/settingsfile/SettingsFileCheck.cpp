#include "settingsfile/SettingsFileCheck.h"

#include "settingsfile/SettingsFile.h"
#include "settingsfile/SettingsFileValidator.h"
#include "settingsfile/SoftwareVersion.h"

namespace orvane {

SettingsDataCheck checkSettingsData(const std::string& path, std::int32_t id) {
    SettingsFile::SettingsDataRead read = SettingsFile::readSettingsData(path, id);
    SettingsDataCheck check;
    check.complete = read.complete;
    check.data = std::move(read.data);
    SettingsFileValidator validator(SoftwareVersion(id), check.data);
    validator.isValid();
    check.storedChecksum = static_cast<std::uint16_t>(validator.fileChecksum());
    check.computedChecksum = static_cast<std::uint16_t>(validator.calculatedChecksum());
    return check;
}

SettingsFileDiagnosis diagnoseSettingsFile(const std::string& path) {
    SettingsFileDiagnosis diagnosis;
    diagnosis.versionText = SettingsFile::getVersionText(path);
    diagnosis.version = findEntryByName(diagnosis.versionText);
    if (diagnosis.version == nullptr) {
        diagnosis.problem = SettingsFileProblem::UnknownVersion;
        return diagnosis;
    }
    const SettingsDataCheck check = checkSettingsData(path, diagnosis.version->id);
    diagnosis.storedChecksum = check.storedChecksum;
    diagnosis.computedChecksum = check.computedChecksum;
    if (!check.checksumMatches()) {
        diagnosis.problem = SettingsFileProblem::WrongChecksum;
    } else if (!check.complete) {
        diagnosis.problem = SettingsFileProblem::IncompleteSettingsData;
    }
    return diagnosis;
}

}  // namespace orvane
