#include "toolkit/CoreForTools.h"

#include <system_error>
#include <utility>

#include "driver/LibraryVersion.h"
#include "driver/ResultText.h"
#include "driver/WorkingFiles.h"
#include "log/DiagnosticLog.h"
#include "platform/PathText.h"
#include "platform/ReplacementFile.h"
#include "rulesets/ConverterMap.h"
#include "settingsfile/SettingsFile.h"
#include "settingsfile/SettingsFileCheck.h"
#include "settingsfile/SettingsFileLayout.h"
#include "settingsfile/SettingsFileValidator.h"
#include "settingsfile/SettingsFileWriter.h"
#include "settingsfile/SoftwareVersion.h"
#include "settingsfile/VersionCatalogue.h"
#include "toolkit/VersionChainsSteps.h"

namespace orvane::toolkit {

// The name is copied into a string of its own; the last two facts are computed by the entry's
// methods, so the header layout is not worked out a second time here.
VersionFacts factsOf(const VersionEntry& entry) {
    VersionFacts facts;
    facts.id = entry.id;
    facts.name = std::string(entry.name);
    facts.family = entry.family;
    facts.headerSize = entry.headerSize;
    facts.settingsSize = entry.settingsSize;
    facts.checksumWidth = entry.checksumWidth;
    facts.hasExtraHeaderInfo = entry.hasExtraHeaderInfo();
    facts.measInfoOffset = entry.measInfoOffset();
    return facts;
}

namespace {

// A text exactly as long as its field passes. The length is counted in bytes, not characters.
void checkFits(const std::string& text, std::size_t fieldLength, const char* what) {
    if (text.size() > fieldLength) {
        throw std::invalid_argument(std::string(what) + " longer than its " +
                                    std::to_string(fieldLength) + " bytes: " + text);
    }
}

}  // namespace

std::optional<VersionFacts> findVersion(const std::string& name) {
    const VersionEntry* entry = findEntryByName(name);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return factsOf(*entry);
}

VersionChains::VersionChains() : steps_(std::make_unique<Steps>()) {}

// Defaulted here and not in the header, because deleting through the unique_ptr needs the complete
// Steps type.
VersionChains::~VersionChains() = default;

std::vector<std::string> VersionChains::chain(const VersionFacts& version) const {
    std::vector<std::string> names{version.name};
    for (const SettingsFileConverter* step :
         conversionSteps(*steps_->maps, version.family, version.id)) {
        names.push_back(step->toVersion().name);
    }
    return names;
}

// Needs two findings: no step starts from the version, and some step of its family ends at it. The
// first alone would also hold for a version outside the steps.
bool VersionChains::isNewest(const VersionFacts& version) const {
    const ConverterMapsByFamily& maps = *steps_->maps;
    if (findConverter(maps, version.family, version.id) != nullptr) {
        return false;
    }
    const auto family = maps.find(version.family);
    if (family == maps.end()) {
        return false;
    }
    for (const auto& [from, converter] : *family->second) {
        if (converter->toVersion().id == version.id) {
            return true;
        }
    }
    return false;
}

// Adds one working name per step, from the version that the step starts at. Three versions give
// two extensions; a chain of one or none returns fileName unchanged. Writing i + 1 < size avoids
// the wrap-around of size - 1 on an empty chain.
std::string lastWorkingFileName(const std::string& fileName,
                                const std::vector<std::string>& chain) {
    std::string name = fileName;
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        name = nextWorkingPath(name, chain[i]);
    }
    return name;
}

FileDiagnosis diagnoseFile(const std::string& path) {
    FileDiagnosis diagnosis;
    std::error_code error;
    diagnosis.fileSize = std::filesystem::file_size(orvane::pathFromText(path), error);
    const SettingsFileDiagnosis found = orvane::diagnoseSettingsFile(path);
    diagnosis.refusal = found.problem;
    diagnosis.versionText = found.versionText;
    diagnosis.deviceName = SettingsFile::getDeviceName(path);
    diagnosis.deviceId = SettingsFile::getDeviceID(path);
    // Without a known version there is no layout to go by, so the optionals stay empty and the
    // numbers 0.
    if (found.version != nullptr) {
        const VersionEntry& entry = *found.version;
        diagnosis.version = factsOf(entry);
        if (entry.hasExtraHeaderInfo()) {
            diagnosis.extraHeaderInfo = SettingsFile::getExtraHeaderInfo(path);
        }
        diagnosis.storedChecksum = found.storedChecksum;
        diagnosis.computedChecksum = found.computedChecksum;
        const std::uintmax_t end = entry.measInfoOffset();
        // Compared before subtracting, since the values are unsigned: with a block ending at 484,
        // a file of 516 bytes gives 32 and one of 400 gives 0.
        diagnosis.measInfoSize = diagnosis.fileSize > end ? diagnosis.fileSize - end : 0;
    }
    return diagnosis;
}

void writeSettingsFile(const std::string& path, const NewSettingsFile& file) {
    const VersionEntry* entry = findEntryByName(file.version);
    if (entry == nullptr) {
        throw std::invalid_argument("unknown version \"" + file.version + "\"");
    }
    checkFits(file.deviceName, layout::kDeviceNameReadLength, "device name");
    checkFits(file.deviceId, layout::kDeviceIdFieldLength, "device ID");
    checkFits(file.extraHeaderInfo, layout::kExtraHeaderInfoLength, "extra header info");
    const auto settingsSize = static_cast<std::size_t>(entry->settingsSize);
    const auto width = static_cast<std::size_t>(entry->checksumWidth);
    if (file.settings.size() != settingsSize - width) {
        throw std::invalid_argument(file.version + " needs " +
                                    std::to_string(settingsSize - width) + " settings bytes, not " +
                                    std::to_string(file.settings.size()));
    }

    ByteVector block = file.settings;
    block.resize(settingsSize, 0);
    SettingsFileValidator validator(SoftwareVersion(entry->id), block);
    storeChecksum(block, *entry, validator.calculateChecksum());

    ReplacementFile written(path);
    SettingsFileWriter<ReplacementFile> out(written);
    const std::string header =
        settingsFileHeader(*entry, file.deviceName, file.deviceId, file.extraHeaderInfo);
    if (!out.writeHeader(header) || !out.writeSettingsData(block) ||
        !out.writeMeasInfo(file.measInfo) || !written.commit()) {
        throw std::runtime_error("cannot write " + path + ": " + written.reason());
    }
}

const char* refusalMessage(SettingsFileProblem refusal) { return orvane::refusalMessage(refusal); }

const char* libraryVersionText() { return kLibraryVersionText; }

// The header's extern declarations give these constants external linkage, which a const at
// namespace scope lacks by default. Without orvane:: each initializer would name the variable
// being defined.
const char* const kFoundVersionPrefix = orvane::kFoundVersionPrefix;
const char* const kDeviceNamePrefix = orvane::kDeviceNamePrefix;
const char* const kDeviceIdPrefix = orvane::kDeviceIdPrefix;
const char* const kConvertedPrefix = orvane::kConvertedPrefix;
const char* const kNotConvertedLine = orvane::kNotConvertedLine;
const char* const kLogFileName = orvane::kLogFileName;

std::size_t resultTextBufferSize() { return kResultTextBufferSize; }

}  // namespace orvane::toolkit
