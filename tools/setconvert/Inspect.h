#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CoreForTools.h"
#include "Inputs.h"
#include "JsonText.h"

namespace orvane::setconvert {

// Why a file cannot be converted: the library refuses it (`refusal` says
// why), or one of the tool's own reasons.
enum class InspectionFailure { None, Refused, Unreadable, NameTooLong };

// What a settings file holds and whether the library would convert it, as the
// core's diagnosis finds it; nothing is written.
struct Inspection {
    std::string file;
    InspectionFailure failure = InspectionFailure::None;
    SettingsFileProblem refusal = SettingsFileProblem::None;  // Refused: why
    std::string reason;  // the failure in words; empty when valid

    // Read from every readable file.
    std::uintmax_t fileSize = 0;
    std::string versionText;
    std::string deviceName;
    std::string deviceId;

    // Known versions only.
    std::optional<toolkit::VersionFacts> version;
    std::optional<std::string> extraHeaderInfo;  // versions with a 62-byte header
    std::uint16_t storedChecksum = 0;
    std::uint16_t computedChecksum = 0;
    std::uintmax_t measInfoSize = 0;

    // Valid files only: the versions a conversion passes, the file's first.
    std::vector<std::string> chain;
    bool newest = false;  // no step, and the file's version is where its family's steps end

    bool valid() const { return failure == InspectionFailure::None; }
};

Inspection inspectSettingsFile(const std::string& path, const toolkit::VersionChains& chains);

// The inspection of one input of a list: inspectSettingsFile(), or, for an
// input that could not be used (a name outside the code page), unreadable for
// that reason. An unreadable input is also named on `err`.
Inspection inspectInput(const Input& input, const toolkit::VersionChains& chains,
                        std::ostream& err);

// Names each folder of the list that could not be read on `err`, and gives
// them as the JSON array "unreadable" of the documents.
Json tellUnreadablePlaces(const InputList& inputs, std::ostream& err);

// Why the working files of `fileName` could not be written (a name longer
// than a file system takes); nullopt when they can.
std::optional<std::string> workingNameProblem(const std::string& fileName,
                                              const std::vector<std::string>& chain);

// "2.08 -> 2.10 -> ... -> 2.17".
std::string joinChain(const std::vector<std::string>& chain);

// The inspection as lines of "name: value", headed by the file's path.
void printInspection(std::ostream& out, const Inspection& inspection);

Json inspectionJson(const Inspection& inspection);

// Inspects every file and prints the texts (or one JSON document) to `out`,
// with `summary` the counts by version instead (InspectSummary.h); a file
// that cannot be read is also named on `err`. Returns 0 when every file is
// valid, 1 otherwise.
int runInspect(const InputList& inputs, bool json, bool summary, std::ostream& out,
               std::ostream& err);

}  // namespace orvane::setconvert
