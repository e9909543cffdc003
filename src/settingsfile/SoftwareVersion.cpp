/*
 * Builds version values either from the catalogue or from fields the caller supplies; only the
 * second way logs.
 */
#include "settingsfile/SoftwareVersion.h"

#include <utility>

#include "log/DiagnosticLog.h"

namespace orvane {
namespace {

VersionEntry catalogueEntryOrNone(std::int32_t id) {
    const VersionEntry* entry = findEntryById(id);
    // The fallback is dereferenced unchecked, so the catalogue must keep its "NONE" row.
    return entry != nullptr ? *entry : *findEntryById(kNoneVersionId);
}

}  // namespace

SoftwareVersion::SoftwareVersion(std::int32_t versionId)
    : id(versionId), entry(catalogueEntryOrNone(versionId)) {
    name = std::string(entry.name);
    family = entry.family;
}

SoftwareVersion::SoftwareVersion(std::int32_t versionId, std::string versionName,
                                 DeviceFamily versionFamily)
    : id(versionId), name(std::move(versionName)), family(versionFamily), entry() {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("SoftwareVersion constructor: {} for {} with {} string"), id, family,
            name);
}

SoftwareVersion::SoftwareVersion(std::int32_t versionId, std::string versionName)
    : SoftwareVersion(versionId, std::move(versionName), kNoneFamily) {}

}  // namespace orvane
