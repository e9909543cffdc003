#include "FileConversion.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "FileChecks.h"
#include "InputFile.h"
#include "Inspect.h"
#include "platform/FileSystem.h"
#include "platform/PathText.h"

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;

// What a conversion of a file that inspection found would give.
void plan(BatchEntry& entry, const Inspection& inspection) {
    entry.foundVersion = inspection.versionText;
    entry.deviceName = inspection.deviceName;
    entry.deviceId = inspection.deviceId;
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

}  // namespace

BatchEntry convertInput(const Input& input, const std::string& output,
                        const toolkit::VersionChains& chains, const ConversionSettings& settings,
                        const std::string& folderProblem) {
    BatchEntry entry;
    entry.input = input.path;
    entry.output = output;
    if (!input.problem.empty()) {
        entry.reason = input.problem;
        return entry;
    }
    const Inspection inspection = inspectSettingsFile(input.path, chains);
    if (inspection.problem == Problem::Unreadable) {
        entry.reason = inspection.reason;
        return entry;
    }
    entry.outputExisted = pathExists(output);
    if (settings.noClobber && entry.outputExisted && !settings.inPlace) {
        entry.outcome = Outcome::Kept;
        return entry;
    }
    if (settings.inPlace) {
        entry.backup = input.path + kBackupSuffix;
    }
    const bool nothingToWrite =
        settings.inPlace && inspection.valid() && inspection.chain.size() == 1;
    // In place, a file that the library refuses is never handed to a
    // conversion and gets no backup: it fails for its own reason, whatever
    // stands beside it.
    const bool refusedInPlace = settings.inPlace && inspection.problem == Problem::Refused;
    // A backup that holds exactly the file's bytes is the one a run made
    // before it was stopped: the file is converted, that backup kept.
    const bool backupStands =
        settings.inPlace && !nothingToWrite && !refusedInPlace && pathExists(entry.backup);
    const bool earlierBackup = backupStands && isBackupOf(entry.backup, input.path);
    if (settings.dryRun || inspection.problem == Problem::NameTooLong || nothingToWrite ||
        refusedInPlace) {
        plan(entry, inspection);
        if (nothingToWrite || refusedInPlace) {
            entry.backup.clear();  // left as it is: no backup needed
        }
        if (refusedInPlace && !settings.dryRun) {
            entry.reason = inspection.reason +
                           " (library: " + toolkit::refusalMessage(inspection.refusal) + ")";
        }
        if (settings.dryRun && entry.outcome != Outcome::Failed && !nothingToWrite) {
            if (!folderProblem.empty()) {
                entry.outcome = Outcome::Failed;
                entry.reason = "cannot write in " + shownFolderOf(output) + ": " + folderProblem;
            } else if (const auto inTheWay = whyOutputIsInTheWay(output)) {
                entry.outcome = Outcome::Failed;
                entry.reason = "cannot write " + output + ": " + *inTheWay;
            } else if (backupStands && !earlierBackup) {
                entry.outcome = Outcome::Failed;
                entry.reason = "the backup " + entry.backup + " exists";
            }
        }
        return entry;
    }

    bool madeBackup = false;
    if (backupStands && !earlierBackup) {
        entry.reason = "cannot make the backup " + entry.backup + ": it exists";
        entry.failedFile = entry.backup;
        entry.backup.clear();
        return entry;
    }
    if (settings.inPlace && !earlierBackup) {
        try {
            makeBackup(input.path, entry.backup);
            madeBackup = true;
        } catch (const FileWriteError& e) {
            entry.reason = e.what();
            entry.diskFull = e.diskFull();
            entry.failedFile = entry.backup;
            entry.backup.clear();
            return entry;
        }
    }
    const toolkit::ConversionOutcome call = toolkit::convertSettingsFile(
        {input.path, output, settings.temporaryFolder, settings.onWaiting});
    entry.diskFull = call.diskFull;
    entry.failedFile = call.failedFile;
    for (const auto& report : call.reports) {
        if (report.logError) {
            entry.logErrors.push_back(report.text);
        }
    }
    if (!call.succeeded()) {
        entry.reason = call.failure == toolkit::ConversionFailure::Refused &&
                               inspection.problem == Problem::Refused
                           ? inspection.reason + " (library: " + call.message + ")"
                           : call.message;
        if (madeBackup && isBackupOf(entry.backup, input.path)) {
            // The original is as it was: its copy goes again. A call that
            // failed after its output took the original's place (a flush of
            // the folder that failed) keeps the backup, the only original.
            std::error_code error;
            fs::remove(systemPath(entry.backup), error);
            entry.backup.clear();
        } else if (!madeBackup) {
            entry.backup.clear();
        }
        return entry;
    }
    entry.resultText = call.resultText();
    entry.foundVersion = call.foundVersion;
    entry.deviceName = call.deviceName;
    entry.deviceId = call.deviceId;
    if (call.converted) {
        entry.outcome = Outcome::Converted;
        entry.version = call.convertedTo;
    } else {
        entry.version = call.foundVersion;
        const std::optional<toolkit::VersionFacts> version =
            toolkit::findVersion(call.foundVersion);
        entry.outcome =
            version && chains.isNewest(*version) ? Outcome::AlreadyNewest : Outcome::NoStep;
    }
    return entry;
}

}  // namespace orvane::setconvert
