#include "Inspect.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "ExitStatus.h"
#include "InputFile.h"
#include "JsonText.h"

namespace orvane::setconvert {
namespace {

std::string hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

const char* problemName(Problem problem) {
    switch (problem) {
        case Problem::None:
            return nullptr;
        case Problem::Unreadable:
            return "unreadable";
        case Problem::UnknownVersion:
            return "unknown-version";
        case Problem::WrongChecksum:
            return "wrong-checksum";
        case Problem::ShortFile:
            return "short-file";
        case Problem::NameTooLong:
            return "name-too-long";
    }
    return nullptr;
}

Problem problemOf(toolkit::Refusal refusal) {
    switch (refusal) {
        case toolkit::Refusal::None:
            return Problem::None;
        case toolkit::Refusal::UnknownVersion:
            return Problem::UnknownVersion;
        case toolkit::Refusal::WrongChecksum:
            return Problem::WrongChecksum;
        case toolkit::Refusal::ShortFile:
            return Problem::ShortFile;
    }
    return Problem::None;
}

std::string reasonFor(const Inspection& inspection) {
    switch (inspection.problem) {
        case Problem::None:
        case Problem::Unreadable:
        case Problem::NameTooLong:
            break;
        case Problem::UnknownVersion:
            return inspection.versionText.empty()
                       ? "no version name in the header"
                       : "unknown version \"" + inspection.versionText + "\"";
        case Problem::WrongChecksum:
            return "wrong checksum: stored " + hex16(inspection.storedChecksum) + ", computed " +
                   hex16(inspection.computedChecksum);
        case Problem::ShortFile: {
            const toolkit::VersionFacts& version = *inspection.version;
            return "short file: " + std::to_string(inspection.fileSize) + " bytes, " +
                   version.name + " needs at least " + std::to_string(version.measInfoOffset) +
                   " (header " + std::to_string(version.headerSize) + " + settings block " +
                   std::to_string(version.settingsSize) + ")";
        }
    }
    return "";
}

std::string conversionText(const Inspection& inspection) {
    if (!inspection.valid()) {
        return "none, the library refuses the file";
    }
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
    label.resize(std::max(label.size() + 1, kNameWidth + 2), ' ');
    out << label << value << '\n';
}

}  // namespace

Inspection inspectSettingsFile(const std::string& path, const toolkit::VersionChains& chains) {
    Inspection inspection;
    inspection.file = path;
    if (const auto why = whyNotReadable(path)) {
        inspection.problem = Problem::Unreadable;
        inspection.reason = *why;
        return inspection;
    }
    toolkit::FileDiagnosis diagnosis = toolkit::diagnoseSettingsFile(path);
    inspection.problem = problemOf(diagnosis.refusal);
    inspection.fileSize = diagnosis.fileSize;
    inspection.versionText = std::move(diagnosis.versionText);
    inspection.deviceName = std::move(diagnosis.deviceName);
    inspection.deviceId = std::move(diagnosis.deviceId);
    inspection.version = std::move(diagnosis.version);
    inspection.extraHeaderInfo = std::move(diagnosis.extraHeaderInfo);
    inspection.storedChecksum = diagnosis.storedChecksum;
    inspection.computedChecksum = diagnosis.computedChecksum;
    inspection.measInfoSize = diagnosis.measInfoSize;
    inspection.reason = reasonFor(inspection);
    if (inspection.valid()) {
        inspection.chain = chains.chain(*inspection.version);
        inspection.newest = inspection.chain.size() == 1 && chains.isNewest(*inspection.version);
        if (auto tooLong = workingNameProblem(fileNameOf(path), inspection.chain)) {
            inspection.problem = Problem::NameTooLong;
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
    const std::size_t length = toolkit::pathFromText(longest).native().size();
    if (length <= kLongestName) {
        return std::nullopt;
    }
    return "name too long: its last working file would be named with " + std::to_string(length) +
           " characters, more than the " + std::to_string(kLongestName) + " a file system takes";
}

void printInspection(std::ostream& out, const Inspection& inspection) {
    out << inspection.file << '\n';
    if (inspection.problem == Problem::Unreadable) {
        line(out, "valid", "no, " + inspection.reason);
        return;
    }
    if (inspection.version.has_value()) {
        line(out, "software version",
             inspection.versionText + " (device family " +
                 std::to_string(inspection.version->family) + ")");
    } else {
        line(out, "software version", "\"" + inspection.versionText + "\" (not a known version)");
    }
    line(out, "device name", inspection.deviceName);
    line(out, "device ID", inspection.deviceId);
    if (inspection.version.has_value()) {
        line(out, "extra header info",
             inspection.extraHeaderInfo ? "\"" + *inspection.extraHeaderInfo + "\""
                                        : "none in the header of " + inspection.versionText);
        line(out, "settings block", std::to_string(inspection.version->settingsSize) + " bytes");
        line(out, "checksum",
             "stored " + hex16(inspection.storedChecksum) + ", computed " +
                 hex16(inspection.computedChecksum));
    }
    line(out, "valid", inspection.valid() ? "yes" : "no, " + inspection.reason);
    if (inspection.version.has_value()) {
        line(out, "measInfo block", std::to_string(inspection.measInfoSize) + " bytes");
    }
    line(out, "conversion", conversionText(inspection));
}

Json inspectionJson(const Inspection& inspection) {
    Json entry;
    entry["file"] = jsonText(inspection.file);
    entry["valid"] = inspection.valid();
    entry["problem"] = inspection.valid() ? Json() : Json(problemName(inspection.problem));
    entry["reason"] = inspection.valid() ? Json() : jsonText(inspection.reason);
    if (inspection.problem == Problem::Unreadable) {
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
    entry["chain"] = inspection.valid() ? Json(inspection.chain) : Json();
    entry["alreadyNewest"] = inspection.valid() && inspection.newest;
    return entry;
}

int runInspect(const InputList& inputs, bool json, std::ostream& out, std::ostream& err) {
    const toolkit::VersionChains chains;
    Json entries = Json::array();
    bool allValid = true;
    bool first = true;
    for (const Input& input : inputs.inputs) {
        Inspection inspection;
        if (!input.problem.empty()) {
            inspection.file = input.path;
            inspection.problem = Problem::Unreadable;
            inspection.reason = input.problem;
        } else {
            inspection = inspectSettingsFile(input.path, chains);
        }
        allValid = allValid && inspection.valid();
        if (inspection.problem == Problem::Unreadable) {
            err << "setconvert: " << input.path << ": " << inspection.reason << '\n';
        }
        if (json) {
            entries.push_back(inspectionJson(inspection));
        } else {
            if (!first) out << '\n';
            printInspection(out, inspection);
        }
        first = false;
    }
    if (json) {
        writeJson(out, Json{{"files", entries}});
    }
    return allValid ? kSuccess : kFileFailed;
}

std::string joinChain(const std::vector<std::string>& chain) {
    std::string text;
    for (const std::string& name : chain) {
        text += text.empty() ? name : " -> " + name;
    }
    return text;
}

}  // namespace orvane::setconvert
