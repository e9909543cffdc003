#include "Inspect.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "InputFile.h"
#include "JsonText.h"
#include "platform/PathText.h"
#include "settingsfile/SettingsFile.h"
#include "settingsfile/SettingsFileValidator.h"
#include "settingsfile/SoftwareVersion.h"

namespace orvane::setconvert {
namespace {

constexpr std::int32_t kLongHeaderSize = 62;  // headers that carry the extra header info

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
    }
    return nullptr;
}

void readKnownVersion(Inspection& inspection, const VersionChains& chains) {
    const VersionEntry& version = *inspection.version;
    const std::string& path = inspection.file;
    if (version.headerSize == kLongHeaderSize) {
        inspection.extraHeaderInfo = SettingsFile::getExtraHeaderInfo(path);
    }
    const std::uintmax_t needed = static_cast<std::uintmax_t>(version.headerSize) +
                                  static_cast<std::uintmax_t>(version.settingsSize);
    inspection.measInfoSize = inspection.fileSize > needed ? inspection.fileSize - needed : 0;

    // The block as the reader takes it: the bytes past the end of the file 0.
    SettingsFileValidator validator(SoftwareVersion(version.id),
                                    SettingsFile::convertToVector(path, version.id));
    inspection.computedChecksum = validator.calculateChecksum();
    inspection.storedChecksum = static_cast<std::uint16_t>(validator.fileChecksum());

    if (inspection.fileSize < needed) {
        inspection.problem = Problem::ShortFile;
        inspection.reason = "short file: " + std::to_string(inspection.fileSize) + " bytes, " +
                            std::string(version.name) + " needs at least " +
                            std::to_string(needed) + " (header " +
                            std::to_string(version.headerSize) + " + settings block " +
                            std::to_string(version.settingsSize) + ")";
    } else if (inspection.storedChecksum != inspection.computedChecksum) {
        inspection.problem = Problem::WrongChecksum;
        inspection.reason = "wrong checksum: stored " + hex16(inspection.storedChecksum) +
                            ", computed " + hex16(inspection.computedChecksum);
    } else {
        inspection.chain = chains.chain(version);
        inspection.newest = inspection.chain.size() == 1 && chains.isNewest(version);
    }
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

Inspection inspectSettingsFile(const std::string& path, const VersionChains& chains) {
    Inspection inspection;
    inspection.file = path;
    if (const auto why = whyNotReadable(path)) {
        inspection.problem = Problem::Unreadable;
        inspection.reason = *why;
        return inspection;
    }
    std::error_code error;
    inspection.fileSize = std::filesystem::file_size(pathFromText(path), error);
    inspection.versionText = SettingsFile::getVersionText(path);
    inspection.deviceName = SettingsFile::getDeviceName(path);
    inspection.deviceId = SettingsFile::getDeviceID(path);
    inspection.version = findEntryByName(inspection.versionText);
    if (inspection.version == nullptr) {
        inspection.problem = Problem::UnknownVersion;
        inspection.reason = inspection.versionText.empty()
                                ? "no version name in the header"
                                : "unknown version \"" + inspection.versionText + "\"";
        return inspection;
    }
    readKnownVersion(inspection, chains);
    return inspection;
}

void printInspection(std::ostream& out, const Inspection& inspection) {
    out << inspection.file << '\n';
    if (inspection.problem == Problem::Unreadable) {
        line(out, "valid", "no, " + inspection.reason);
        return;
    }
    if (inspection.version != nullptr) {
        line(out, "software version",
             inspection.versionText + " (device family " +
                 std::to_string(inspection.version->family) + ")");
    } else {
        line(out, "software version", "\"" + inspection.versionText + "\" (not a known version)");
    }
    line(out, "device name", inspection.deviceName);
    line(out, "device ID", inspection.deviceId);
    if (inspection.version != nullptr) {
        line(out, "extra header info",
             inspection.extraHeaderInfo ? "\"" + *inspection.extraHeaderInfo + "\""
                                        : "none in the header of " + inspection.versionText);
        line(out, "settings block", std::to_string(inspection.version->settingsSize) + " bytes");
        line(out, "checksum",
             "stored " + hex16(inspection.storedChecksum) + ", computed " +
                 hex16(inspection.computedChecksum));
    }
    line(out, "valid", inspection.valid() ? "yes" : "no, " + inspection.reason);
    if (inspection.version != nullptr) {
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
    entry["knownVersion"] = inspection.version != nullptr;
    entry["deviceName"] = jsonText(inspection.deviceName);
    entry["deviceId"] = jsonText(inspection.deviceId);
    if (inspection.version != nullptr) {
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

int runInspect(const std::vector<std::string>& files, bool json, std::ostream& out,
               std::ostream& err) {
    const VersionChains chains;
    Json entries = Json::array();
    bool allValid = true;
    bool first = true;
    for (const std::string& file : files) {
        const Inspection inspection = inspectSettingsFile(file, chains);
        allValid = allValid && inspection.valid();
        if (inspection.problem == Problem::Unreadable) {
            err << "setconvert: " << file << ": " << inspection.reason << '\n';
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
    return allValid ? 0 : 1;
}

}  // namespace orvane::setconvert
