#include "FileConversion.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "FileChecks.h"
#include "HeaderText.h"
#include "InputFile.h"
#include "Inspect.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"
#include "platform/tools/DurableFiles.h"

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;

// The header's version and texts, from a file whose header could be read (a
// known version's, whatever else is wrong with the file): the reports carry
// them for a file that fails too.
void keepHeader(BatchEntry& entry, const Inspection& inspection) {
    if (!inspection.version.has_value()) return;
    entry.foundVersion = inspection.versionText;
    entry.deviceName = inspection.deviceName;
    entry.deviceId = inspection.deviceId;
}

// What a conversion of a file that inspection found would give (its header
// kept already).
void plan(BatchEntry& entry, const Inspection& inspection) {
    if (!inspection.valid()) {
        entry.outcome = Outcome::Failed;
        entry.reason = inspection.reason;
    } else if (inspection.chain.size() > 1) {
        entry.outcome = Outcome::Converted;
        entry.version = inspection.chain.back();
    } else {
        entry.outcome = inspection.newest ? Outcome::AlreadyNewest : Outcome::NoStep;
        entry.version = inspection.versionText;
    }
}

// Why `output`, which exists, must not be replaced by the conversion of the
// file that `inspection` found: it holds the settings file of another device.
// nullopt when it holds this device's (an earlier conversion), or no
// settings file at all.
std::optional<std::string> anotherDevicesFile(const std::string& output,
                                              const Inspection& inspection, bool dropped) {
    if (whyNotReadable(output) || sameFile(output, inspection.file)) {
        return std::nullopt;
    }
    const toolkit::FileDiagnosis found = toolkit::diagnoseFile(output);
    if (!found.version) {
        return std::nullopt;
    }
    const std::string deviceName = headerText(found.deviceName);
    const std::string deviceId = headerText(found.deviceId);
    if (deviceName == inspection.deviceName && deviceId == inspection.deviceId) {
        return std::nullopt;
    }
    return output + " holds the settings file of another device (\"" + deviceName + "\", ID \"" +
           deviceId + "\"; this file is of \"" + inspection.deviceName + "\", ID \"" +
           inspection.deviceId + "\"): kept; " +
           (dropped ? "to replace it, convert the file with the command line and --force"
                    : "--force replaces it");
}

// What an in-place conversion of a file finds beside it.
struct InPlace {
    bool nothingToWrite = false;  // the file is already the newest, or has no step
    bool refused = false;         // the library refuses the file
    bool backupStands = false;    // something stands at FILE.bak
    bool earlierBackup = false;   // and it is FILE's own copy, of a run that was stopped
};

InPlace inPlaceOf(const Inspection& inspection, const BatchEntry& entry, const Input& input,
                  bool inPlace) {
    InPlace found;
    if (!inPlace) {
        return found;
    }
    found.nothingToWrite = inspection.valid() && inspection.chain.size() == 1;
    // A file that the library refuses is never handed to a conversion and
    // gets no backup: it fails for its own reason, whatever stands beside it.
    found.refused = inspection.failure == InspectionFailure::Refused;
    // A backup that holds exactly the file's bytes is the one a run made
    // before it was stopped: the file is converted, that backup kept.
    found.backupStands = !found.nothingToWrite && !found.refused && pathExists(entry.backup);
    found.earlierBackup = found.backupStands && isBackupOf(entry.backup, input.path);
    return found;
}

// What a file that is not converted now gives: a dry run's plan (with the
// output that could not be written: `folderProblem`, what stands in the way,
// a backup that is another file), a name too long, a file in place with
// nothing to write or that the library refuses.
void planInstead(BatchEntry& entry, const Inspection& inspection, const InPlace& inPlace,
                 const ConversionSettings& settings, const std::string& folderProblem) {
    plan(entry, inspection);
    if (inPlace.nothingToWrite || inPlace.refused) {
        entry.backup.clear();  // left as it is: no backup needed
    }
    if (inPlace.refused && !settings.dryRun) {
        entry.reason =
            inspection.reason + " (library: " + toolkit::refusalMessage(inspection.refusal) + ")";
    }
    if (!settings.dryRun || entry.outcome == Outcome::Failed || inPlace.nothingToWrite) {
        return;
    }
    if (!folderProblem.empty()) {
        entry.outcome = Outcome::Failed;
        entry.reason = "cannot write in " + shownFolderOf(entry.output) + ": " + folderProblem;
    } else if (const auto inTheWay = whyOutputIsInTheWay(entry.output)) {
        entry.outcome = Outcome::Failed;
        entry.reason = "cannot write " + entry.output + ": " + *inTheWay;
    } else if (inPlace.backupStands && !inPlace.earlierBackup) {
        entry.outcome = Outcome::Failed;
        entry.reason = "the backup " + entry.backup + " exists";
    }
}

// Makes the backup of an in-place file, unless a stopped run's own copy is
// there; false (the entry failed, with why) when it cannot be had.
bool backUp(BatchEntry& entry, const Input& input, const InPlace& inPlace, bool& made) {
    made = false;
    if (inPlace.earlierBackup) {
        return true;
    }
    if (inPlace.backupStands) {
        entry.reason = "cannot make the backup " + entry.backup + ": it exists";
        entry.failedFile = entry.backup;
        entry.backup.clear();
        return false;
    }
    try {
        makeBackup(input.path, entry.backup);
        made = true;
        return true;
    } catch (const FileWriteError& e) {
        entry.reason = e.what();
        entry.diskFull = e.diskFull();
        entry.failedFile = entry.backup;
        entry.backup.clear();
        return false;
    }
}

// The entry of a call that failed. A refused file's reason is the diagnosis
// with the library's text beside it. A backup made for it goes again while
// the file still is the original; a call that failed after its output took
// the original's place (a flush of the folder that failed) keeps it, the
// only original.
void failedCall(BatchEntry& entry, const toolkit::ConversionOutcome& call,
                const Inspection& inspection, const Input& input, bool madeBackup) {
    entry.reason = call.failure == toolkit::ConversionFailure::Refused &&
                           inspection.failure == InspectionFailure::Refused
                       ? inspection.reason + " (library: " + call.message + ")"
                       : call.message;
    if (madeBackup && isBackupOf(entry.backup, input.path)) {
        std::error_code error;
        fs::remove(systemPath(entry.backup), error);
        entry.backup.clear();
    } else if (!madeBackup) {
        entry.backup.clear();
    }
}

// The entry of a call that succeeded, from its outcome.
void doneCall(BatchEntry& entry, const toolkit::ConversionOutcome& call,
              const toolkit::VersionChains& chains) {
    entry.resultText = call.resultText();
    entry.foundVersion = headerText(call.foundVersion);
    entry.deviceName = headerText(call.deviceName);
    entry.deviceId = headerText(call.deviceId);
    if (call.converted) {
        entry.outcome = Outcome::Converted;
        entry.version = call.convertedTo;
        return;
    }
    entry.version = call.foundVersion;
    const std::optional<toolkit::VersionFacts> version = toolkit::findVersion(call.foundVersion);
    entry.outcome = version && chains.isNewest(*version) ? Outcome::AlreadyNewest : Outcome::NoStep;
}

}  // namespace

BatchEntry convertInput(const Input& input, const std::string& output,
                        const toolkit::VersionChains& chains, const ConversionSettings& settings,
                        const std::string& folderProblem) {
    BatchEntry entry;
    entry.input = input.path;
    entry.output = output;
    if (!input.unusable.empty()) {
        entry.reason = input.unusable;
        return entry;
    }
    const Inspection inspection = inspectSettingsFile(input.path, chains);
    if (inspection.failure == InspectionFailure::Unreadable) {
        entry.reason = inspection.reason;
        return entry;
    }
    entry.outputExisted = pathExists(output);
    if (settings.noClobber && entry.outputExisted && !settings.inPlace) {
        entry.outcome = Outcome::Kept;
        return entry;
    }
    keepHeader(entry, inspection);
    if (entry.outputExisted && !settings.inPlace && !settings.force && inspection.valid()) {
        if (auto other = anotherDevicesFile(output, inspection, settings.dropped)) {
            plan(entry, inspection);
            entry.outcome = Outcome::Failed;
            entry.reason = std::move(*other);
            return entry;
        }
    }
    if (settings.inPlace) {
        entry.backup = input.path + kBackupSuffix;
    }
    const InPlace inPlace = inPlaceOf(inspection, entry, input, settings.inPlace);
    if (settings.dryRun || inspection.failure == InspectionFailure::NameTooLong ||
        inPlace.nothingToWrite || inPlace.refused) {
        planInstead(entry, inspection, inPlace, settings, folderProblem);
        return entry;
    }
    bool madeBackup = false;
    if (settings.inPlace && !backUp(entry, input, inPlace, madeBackup)) {
        return entry;
    }
    const toolkit::ConversionOutcome call = toolkit::convertSettingsFile(
        {input.path, output, settings.temporaryFolder, settings.onWaiting, settings.logFolder});
    entry.diskFull = call.diskFull;
    entry.failedFile = call.failedFile;
    for (const auto& report : call.reports) {
        if (report.logError) {
            entry.logErrors.push_back(report.text);
        }
    }
    if (call.succeeded()) {
        doneCall(entry, call, chains);
    } else {
        failedCall(entry, call, inspection, input, madeBackup);
    }
    return entry;
}

BatchEntry convertIntoFolder(const Input& input, const std::string& output,
                             const toolkit::VersionChains& chains,
                             const ConversionSettings& settings, const std::string& folderProblem) {
    std::string why;
    if (settings.dryRun || !input.unusable.empty() || makeFolders(folderOf(output), why)) {
        return convertInput(input, output, chains, settings, folderProblem);
    }
    BatchEntry done;
    done.input = input.path;
    done.output = output;
    done.reason = "cannot create the folder " + shownFolderOf(output) + ": " + why;
    return done;
}

BeforeConversion beforeConversion(const Input& input, const std::string& output,
                                  const ConversionSettings& settings) {
    BeforeConversion before;
    before.output = fileIdentity(output);
    if (settings.inPlace) {
        before.backup = fileIdentity(input.path + kBackupSuffix);
    }
    return before;
}

BatchEntry entryOfCutOffConversion(const Input& input, const std::string& output,
                                   const ConversionSettings& settings,
                                   const BeforeConversion& before, const std::string& why,
                                   const toolkit::VersionChains& chains) {
    BatchEntry entry;
    entry.input = input.path;
    entry.output = output;
    const std::string backup = input.path + kBackupSuffix;
    removeLeftNewFileOf(output);
    if (settings.inPlace) {
        removeLeftNewFileOf(backup);
    }
    const std::optional<FileIdentity> now = fileIdentity(output);
    if (now && now != before.output) {
        // The output's move was made: the file is converted (or copied),
        // once the move is on the disk.
        std::string unflushed;
        if (!putFolderOnDisk(folderOf(output), unflushed)) {
            entry.reason =
                "the new file is in place but not known to be on the disk: " + unflushed + "; " +
                why;
            return entry;
        }
        const std::string original = settings.inPlace ? backup : input.path;
        const toolkit::FileDiagnosis from = toolkit::diagnoseFile(original);
        const toolkit::FileDiagnosis to = toolkit::diagnoseFile(output);
        entry.foundVersion = headerText(from.versionText);
        entry.version = headerText(to.versionText);
        entry.deviceName = headerText(to.deviceName);
        entry.deviceId = headerText(to.deviceId);
        entry.backup = settings.inPlace ? backup : "";
        if (from.versionText != to.versionText) {
            entry.outcome = Outcome::Converted;
        } else {
            entry.outcome = to.version && chains.isNewest(*to.version) ? Outcome::AlreadyNewest
                                                                       : Outcome::NoStep;
        }
        return entry;
    }
    entry.reason = why;
    if (settings.inPlace && fileIdentity(backup) != before.backup &&
        isBackupOf(backup, input.path)) {
        std::error_code error;
        fs::remove(systemPath(backup), error);
    }
    return entry;
}

}  // namespace orvane::setconvert
