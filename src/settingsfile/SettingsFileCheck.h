#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "settingsfile/ByteVector.h"
#include "settingsfile/SettingsFileProblem.h"
#include "settingsfile/VersionCatalogue.h"

namespace orvane {

// The settings data block of a file of a known version, read as the reader
// reads it and checked as the reader checks it.
struct SettingsDataCheck {
    ByteVector data;        // settingsSize bytes; those past the end of the file 0
    bool complete = false;  // the file holds the whole block
    std::uint16_t storedChecksum = 0;
    std::uint16_t computedChecksum = 0;
    bool checksumMatches() const { return storedChecksum == computedChecksum; }
};

// Reads the settings data block of version `id` from `path` and compares its
// checksums through a SettingsFileValidator built on a copy of it, logging as
// SettingsFile's convertToVector and SettingsFileValidator::isValid do.
// Throws std::out_of_range when the block cannot be read at all.
SettingsDataCheck checkSettingsData(const std::string& path, std::int32_t id);

// The first problem of a file, in the reader's order: `version` is its
// catalogue entry (null when the version field names none), `check` its
// settings data block as checked (read only for a known version).
SettingsFileProblem firstProblem(const VersionEntry* version, const SettingsDataCheck& check);

// The message with which the reader refuses a file for `problem` ("Invalid
// settings file", "Wrong CRC"), and the error record it logs first.
const char* refusalMessage(SettingsFileProblem problem);
const char* refusalRecord(SettingsFileProblem problem);

// The std::invalid_argument with which the reader refuses a file: what() is
// refusalMessage(problem()), as host programs see it on standard error.
class SettingsFileRefusal : public std::invalid_argument {
  public:
    explicit SettingsFileRefusal(SettingsFileProblem problem)
        : std::invalid_argument(refusalMessage(problem)), problem_(problem) {}
    SettingsFileProblem problem() const { return problem_; }

  private:
    SettingsFileProblem problem_;
};

// What the reader's checks find in a file, without building a SettingsFile:
// the same reads and the same order, so that a diagnosis never names another
// reason than the one for which the reader refuses the file.
struct SettingsFileDiagnosis {
    std::string versionText;                // the version field as read
    const VersionEntry* version = nullptr;  // its catalogue entry; null when unknown
    SettingsFileProblem problem = SettingsFileProblem::None;
    std::uint16_t storedChecksum = 0;  // known versions only
    std::uint16_t computedChecksum = 0;
};

// Diagnoses the settings file at `path`, which must be a regular file that
// opens. Writes the reader's lines to the log "main" when one is registered.
SettingsFileDiagnosis diagnoseSettingsFile(const std::string& path);

}  // namespace orvane
