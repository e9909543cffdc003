/*
 * Reads a settings file's version and settings data block, checks them and names the first reason
 * for refusing the file. diagnoseSettingsFile looks the version text up, has checkSettingsData
 * read and checksum the block only when the catalogue knows the version, and lets firstProblem
 * turn both results into one problem. The two refusal functions map such a problem to its
 * exception message and its log record.
 */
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
    // The validator gets its own copy, so check.data stays with the caller. SoftwareVersion(id)
    // fills the catalogue entry, whose checksumWidth tells the validator where the stored checksum
    // begins.
    SettingsFileValidator validator(SoftwareVersion(id), check.data);
    // Called for its effect: the calculated checksum stays 0 until isValid computes it. The result
    // is dropped because checksumMatches() compares the same two values later.
    validator.isValid();
    check.storedChecksum = static_cast<std::uint16_t>(validator.fileChecksum());
    check.computedChecksum = static_cast<std::uint16_t>(validator.calculatedChecksum());
    return check;
}

SettingsFileProblem firstProblem(const VersionEntry* version, const SettingsDataCheck& check) {
    // Has to come first: for an unknown version the check is still default-constructed, so its
    // checksums match as 0 and 0 and complete is false, which would be reported as
    // IncompleteSettingsData.
    if (version == nullptr) {
        return SettingsFileProblem::UnknownVersion;
    }
    if (!check.checksumMatches()) {
        return SettingsFileProblem::WrongChecksum;
    }
    // A file that ends inside its settings data block gets zeros for the
    // missing bytes; when the whole block is missing, the checksum of those
    // zeros matches the zero "stored" checksum. Such a file is not a valid
    // settings file and must never be converted.
    if (!check.complete) {
        return SettingsFileProblem::IncompleteSettingsData;
    }
    return SettingsFileProblem::None;
}

const char* refusalMessage(SettingsFileProblem problem) {
    // An unknown version and an incomplete block share one message; only the log record tells them
    // apart.
    return problem == SettingsFileProblem::WrongChecksum ? kWrongCrc : kInvalidSettingsFile;
}

const char* refusalRecord(SettingsFileProblem problem) {
    switch (problem) {
        case SettingsFileProblem::UnknownVersion:
            return "SettingsFile constructor: Version not supported";
        case SettingsFileProblem::WrongChecksum:
            return "SettingsFile constructor: Wrong CRC";
        case SettingsFileProblem::IncompleteSettingsData:
        case SettingsFileProblem::None:
            break;
    }
    return "SettingsFile constructor: settings data incomplete";
}

SettingsFileDiagnosis diagnoseSettingsFile(const std::string& path) {
    SettingsFileDiagnosis diagnosis;
    diagnosis.versionText = SettingsFile::getVersionText(path);
    diagnosis.version = findEntryByName(diagnosis.versionText);
    SettingsDataCheck check;
    // The name search never yields the "NONE" entry, so the id passed on belongs to a version with
    // real sizes.
    if (diagnosis.version != nullptr) {
        check = checkSettingsData(path, diagnosis.version->id);
        diagnosis.storedChecksum = check.storedChecksum;
        diagnosis.computedChecksum = check.computedChecksum;
    }
    diagnosis.problem = firstProblem(diagnosis.version, check);
    return diagnosis;
}

}  // namespace orvane
