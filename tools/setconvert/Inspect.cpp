/*
 * Diagnoses settings files without converting them and reports the findings as text, as JSON or as
 * counts. runInspect takes each input through inspectInput to inspectSettingsFile, and the filled
 * Inspection then goes to printInspection, inspectionJson or InspectionSummary. The failure field
 * steers what those may read: an unreadable file has just its path and reason, sizes and checksums
 * need a known version, and the chain counts only while valid() holds. The reason is worded once,
 * when the Inspection is filled.
 */
#include "Inspect.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "ByteText.h"
#include "ExitStatus.h"
#include "HeaderText.h"
#include "InputFile.h"
#include "InspectSummary.h"
#include "JsonText.h"
#include "Shown.h"
#include "platform/PathText.h"

namespace orvane::setconvert {
namespace {

// "short file: 300 bytes, N1.05 needs at least 469 (header 62 + settings
// block 407)" without its first words: what a file of `version` needs.
std::string sizeNeeded(std::uintmax_t fileSize, const toolkit::VersionFacts& version) {
    // The minimum is where the measInfo block starts, so that block is not counted: a header of 62
    // and settings of 407 bytes give 469.
    return std::to_string(fileSize) + " bytes, " + version.name + " needs at least " +
           std::to_string(version.measInfoOffset) + " (header " +
           std::to_string(version.headerSize) + " + settings block " +
           std::to_string(version.settingsSize) + ")";
}

// The name (in JSON) and the words of each reason the library refuses a file
// for: the one place of the tool that a new reason touches.
struct RefusalWords {
    const char* name;
    std::string reason;
};

RefusalWords refusalWords(const Inspection& inspection) {
    // There is no default label, so a compiler that checks enum switches can point here when a new
    // reason is added; None leaves the switch for the empty result at the end.
    switch (inspection.refusal) {
        case SettingsFileProblem::None:
            break;
        case SettingsFileProblem::UnknownVersion:
            return {"unknown-version", inspection.versionText.empty()
                                           ? "no version name in the header"
                                           : "unknown version \"" + inspection.versionText + "\""};
        case SettingsFileProblem::WrongChecksum:
            return {"wrong-checksum", "wrong checksum: stored " + hex16(inspection.storedChecksum) +
                                          ", computed " + hex16(inspection.computedChecksum)};
        case SettingsFileProblem::IncompleteSettingsData:
            // Dereferences version: this refusal presupposes that the diagnosis knew the version,
            // since the size needed depends on it.
            return {"short-file",
                    "short file: " + sizeNeeded(inspection.fileSize, *inspection.version)};
    }
    return {nullptr, ""};
}

// Gives null for a valid file, so a caller tests valid() before making a string of it. A refusal
// takes its name from refusalWords, the other failures are the tool's own.
const char* problemName(const Inspection& inspection) {
    switch (inspection.failure) {
        case InspectionFailure::None:
            return nullptr;
        case InspectionFailure::Refused:
            return refusalWords(inspection).name;
        case InspectionFailure::Unreadable:
            return "unreadable";
        case InspectionFailure::NameTooLong:
            return "name-too-long";
    }
    return nullptr;
}

std::string conversionText(const Inspection& inspection) {
    if (!inspection.valid()) {
        return "none, the library refuses the file";
    }
    // The chain begins with the file's own version, so a size of 1 means no step and 2 or more
    // means at least one conversion.
    if (inspection.chain.size() > 1) {
        return joinChain(inspection.chain);
    }
    if (inspection.newest) {
        return "none, already the newest";
    }
    return "none, no conversion step starts from " + inspection.chain.front();
}

void line(std::ostream& out, const char* name, const std::string& value) {
    constexpr std::size_t kNameWidth = 19;
    std::string label = std::string("  ") + name + ":";
    // Values start after 21 characters. The longest name used here, "extra header info", makes a
    // label of 20 with its indent and colon and still gets one space; the max keeps that space for
    // a longer name too.
    label.resize(std::max(label.size() + 1, kNameWidth + 2), ' ');
    out << label << value << '\n';
}

}  // namespace

Inspection inspectSettingsFile(const std::string& path, const toolkit::VersionChains& chains) {
    Inspection inspection;
    inspection.file = path;
    if (const auto why = whyNotReadable(path)) {
        inspection.failure = InspectionFailure::Unreadable;
        inspection.reason = *why;
        return inspection;
    }
    toolkit::FileDiagnosis diagnosis = toolkit::diagnoseFile(path);
    inspection.refusal = diagnosis.refusal;
    inspection.failure = diagnosis.refusal == SettingsFileProblem::None
                             ? InspectionFailure::None
                             : InspectionFailure::Refused;
    inspection.fileSize = diagnosis.fileSize;
    inspection.versionText = headerText(diagnosis.versionText);
    inspection.deviceName = headerText(diagnosis.deviceName);
    inspection.deviceId = headerText(diagnosis.deviceId);
    inspection.version = std::move(diagnosis.version);
    if (diagnosis.extraHeaderInfo) {
        inspection.extraHeaderInfo = headerText(*diagnosis.extraHeaderInfo);
    }
    inspection.storedChecksum = diagnosis.storedChecksum;
    inspection.computedChecksum = diagnosis.computedChecksum;
    inspection.measInfoSize = diagnosis.measInfoSize;
    // Comes after the copies above, because the words are built from the version, its text, the
    // file size and both checksums. Without a refusal it sets an empty reason.
    inspection.reason = refusalWords(inspection).reason;
    if (inspection.valid()) {
        inspection.chain = chains.chain(*inspection.version);
        // A chain of one is not enough: a version that no step starts from may still not be its
        // family's newest, so chains is asked too.
        inspection.newest = inspection.chain.size() == 1 && chains.isNewest(*inspection.version);
        // Needs the chain, so it runs last and for accepted files only. A name too long turns
        // valid() false while chain and newest stay filled, which is why readers test valid() and
        // not the chain.
        if (auto tooLong = workingNameProblem(fileNameOf(path), inspection.chain)) {
            inspection.failure = InspectionFailure::NameTooLong;
            inspection.reason = std::move(*tooLong);
        }
    }
    return inspection;
}

std::optional<std::string> workingNameProblem(const std::string& fileName,
                                              const std::vector<std::string>& chain) {
    // File systems take names of up to 255 bytes (Linux) or UTF-16 units
    // (Windows).
    constexpr std::size_t kLongestName = 255;
    const std::string longest = toolkit::lastWorkingFileName(fileName, chain);
    // native() holds bytes on Linux and UTF-16 units on Windows, so its size is counted in the
    // unit of the limit. A length of 255 passes, 256 is refused.
    const std::size_t length = pathFromText(longest).native().size();
    if (length <= kLongestName) {
        return std::nullopt;
    }
    return "name too long: its last working file would be named with " + std::to_string(length) +
           " characters, more than the " + std::to_string(kLongestName) + " a file system takes";
}

void printInspection(std::ostream& out, const Inspection& inspection) {
    out << shown(inspection.file) << '\n';
    // Nothing was read, so the fields below would show their defaults as if they were findings.
    if (inspection.failure == InspectionFailure::Unreadable) {
        line(out, "valid", "no, " + shown(inspection.reason));
        return;
    }
    const std::string versionText = shown(inspection.versionText);
    if (inspection.version.has_value()) {
        line(out, "software version",
             versionText + " (device family " + std::to_string(inspection.version->family) + ")");
        line(out, "file size", sizeNeeded(inspection.fileSize, *inspection.version));
    } else {
        line(out, "software version", "\"" + versionText + "\" (not a known version)");
        line(out, "file size", std::to_string(inspection.fileSize) + " bytes");
    }
    line(out, "device name", shown(inspection.deviceName));
    line(out, "device ID", shown(inspection.deviceId));
    if (inspection.version.has_value()) {
        line(out, "extra header info",
             inspection.extraHeaderInfo ? "\"" + shown(*inspection.extraHeaderInfo) + "\""
                                        : "none in the header of " + versionText);
        line(out, "settings block", std::to_string(inspection.version->settingsSize) + " bytes");
        line(out, "checksum",
             "stored " + hex16(inspection.storedChecksum) + ", computed " +
                 hex16(inspection.computedChecksum));
    }
    line(out, "valid", inspection.valid() ? "yes" : "no, " + shown(inspection.reason));
    if (inspection.version.has_value()) {
        line(out, "measInfo block", std::to_string(inspection.measInfoSize) + " bytes");
    }
    line(out, "conversion", shown(conversionText(inspection)));
}

Json inspectionJson(const Inspection& inspection) {
    Json entry;
    entry["file"] = jsonText(inspection.file);
    entry["valid"] = inspection.valid();
    // A JSON string can't be built from a null pointer, and problemName returns null for a valid
    // file, so valid files get JSON null instead.
    entry["problem"] = inspection.valid() ? Json() : Json(problemName(inspection));
    entry["reason"] = inspection.valid() ? Json() : jsonText(inspection.reason);
    if (inspection.failure == InspectionFailure::Unreadable) {
        return entry;
    }
    entry["fileSize"] = inspection.fileSize;
    entry["softwareVersion"] = jsonText(inspection.versionText);
    entry["knownVersion"] = inspection.version.has_value();
    entry["deviceName"] = jsonText(inspection.deviceName);
    entry["deviceId"] = jsonText(inspection.deviceId);
    if (inspection.version.has_value()) {
        entry["deviceFamily"] = inspection.version->family;
        entry["extraHeaderInfo"] =
            inspection.extraHeaderInfo ? jsonText(*inspection.extraHeaderInfo) : Json();
        entry["settingsBlockSize"] = inspection.version->settingsSize;
        entry["storedChecksum"] = inspection.storedChecksum;
        entry["computedChecksum"] = inspection.computedChecksum;
        entry["measInfoSize"] = inspection.measInfoSize;
    }
    // Tested with valid() because a file whose name is too long still carries its chain; such a
    // file gives null here and false below.
    entry["chain"] = inspection.valid() ? Json(inspection.chain) : Json();
    entry["alreadyNewest"] = inspection.valid() && inspection.newest;
    return entry;
}

Inspection inspectInput(const Input& input, const toolkit::VersionChains& chains,
                        std::ostream& err) {
    Inspection inspection;
    if (!input.unusable.empty()) {
        inspection.file = input.path;
        inspection.failure = InspectionFailure::Unreadable;
        inspection.reason = input.unusable;
    } else {
        inspection = inspectSettingsFile(input.path, chains);
    }
    if (inspection.failure == InspectionFailure::Unreadable) {
        // Said on err in each mode, which keeps a JSON document on out whole and names the file
        // even when a summary shows counts only.
        err << "setconvert: " << shown(input.path) << ": " << shown(inspection.reason) << '\n';
    }
    return inspection;
}

Json tellUnreadablePlaces(const InputList& inputs, std::ostream& err) {
    Json unreadable = Json::array();
    for (const UnreadablePlace& place : inputs.unreadable) {
        err << "setconvert: " << shown(place.path) << ": " << shown(place.reason) << '\n';
        unreadable.push_back({{"path", jsonText(place.path)}, {"reason", jsonText(place.reason)}});
    }
    return unreadable;
}

int runInspect(const InputList& inputs, bool json, bool summary, std::ostream& out,
               std::ostream& err) {
    const toolkit::VersionChains chains;
    InspectionSummary counts;
    Json entries = Json::array();
    bool allValid = true;
    bool first = true;
    for (const Input& input : inputs.inputs) {
        const Inspection inspection = inspectInput(input, chains, err);
        allValid = allValid && inspection.valid();
        // summary is tested before json: with both set the loop only counts, and json later picks
        // the form in which the counts are written.
        if (summary) {
            counts.add(inspection);
        } else if (json) {
            entries.push_back(inspectionJson(inspection));
        } else {
            if (!first) out << '\n';
            printInspection(out, inspection);
        }
        first = false;
    }
    // A folder that could not be read may have held files that were missed.
    const Json unreadable = tellUnreadablePlaces(inputs, err);
    if (summary && json) {
        Json document{{"summary", counts.json()}};
        if (!inputs.unreadable.empty()) document["unreadable"] = unreadable;
        writeJson(out, document);
    } else if (summary) {
        counts.print(out);
    } else if (json) {
        Json document{{"files", entries}};
        if (!inputs.unreadable.empty()) document["unreadable"] = unreadable;
        writeJson(out, document);
    }
    // Valid files alone do not give success: an unreadable folder fails the run too. An empty list
    // with no such folder succeeds, as allValid starts true.
    return allValid && inputs.unreadable.empty() ? kSuccess : kFileFailed;
}

// The arrow goes before each name but the first, so a chain of one gives the bare name and an
// empty chain gives an empty text.
std::string joinChain(const std::vector<std::string>& chain) {
    std::string text;
    for (const std::string& name : chain) {
        text += text.empty() ? name : " -> " + name;
    }
    return text;
}

}  // namespace orvane::setconvert
