/*
 * Settles where working files go and which names they may not take; every way to the folder ends
 * in the one openPrivateFolder() call.
 */
#include "platform/WorkingFolder.h"

#include "platform/TemporaryFolder.h"

namespace orvane {
namespace {

constexpr const char* kFolderName = "OrvaneSettingsFileConverter";
constexpr const char* kWhat = "working folder";

}  // namespace

HeldFolder openPrivateWorkingFolder() { return openPrivateWorkingFolder(systemTemporaryFolder()); }

HeldFolder openPrivateWorkingFolder(const std::filesystem::path& temporaryFolder) {
    return openPrivateFolder(temporaryFolder, kFolderName, kWhat);
}

std::string privateWorkingFolder(const std::filesystem::path& temporaryFolder) {
    // The held folder is a temporary, gone when this statement ends; only its text is returned.
    return openPrivateWorkingFolder(temporaryFolder).path();
}

bool isReservedWorkingName(const std::string& name) {
    // Whole names are compared: ".~sfc.new" matches, ".~sfc.new2" and an empty name don't.
    return name == kWorkingFolderLockName || name == kNewWorkingFileName ||
           name == kOldWorkingFileName || name == kOutputRecordsFolderName ||
           name == kOutputRecordName;
}

}  // namespace orvane
