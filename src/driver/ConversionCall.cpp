#include "driver/ConversionCall.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>

#include "driver/ConversionChain.h"
#include "driver/LibraryVersion.h"
#include "driver/ResultText.h"
#include "driver/WorkingFiles.h"
#include "log/DiagnosticLog.h"
#include "platform/CheckedFolders.h"
#include "platform/FileWriteError.h"
#include "platform/FolderLock.h"
#include "platform/OutputRecord.h"
#include "platform/PathText.h"
#include "platform/ReadOnlyFile.h"
#include "platform/WorkingFolder.h"
#include "rulesets/ConverterMap.h"
#include "settingsfile/SettingsFile.h"
#include "settingsfile/SettingsFileCheck.h"
#include "settingsfile/SoftwareVersion.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// The log of one call: open from construction until close(), or until the
// object goes, whichever comes first.
class CallLog {
  public:
    CallLog(const std::string& outParentPath, const LogErrorHandler& onError) {
        openDiagnosticLog(outParentPath, onError);
    }
    ~CallLog() {
        if (open_) {
            closeDiagnosticLog();
        }
    }
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    ClosedLog close() {
        open_ = false;
        return closeDiagnosticLog();
    }

  private:
    bool open_ = true;
};

// The reason of a failure as a value, from what was thrown.
void recordFailure(ConversionOutcome& outcome, const std::exception& e) {
    outcome.message = failureMessage(e);
    if (const auto* refusal = dynamic_cast<const SettingsFileRefusal*>(&e)) {
        outcome.failure = ConversionFailure::Refused;
        outcome.problem = refusal->problem();
    } else if (const auto* write = dynamic_cast<const FileWriteError*>(&e)) {
        outcome.failure = ConversionFailure::CannotWrite;
        outcome.failedFile = write->path();
        outcome.diskFull = outcome.diskFull || write->diskFull();
    } else {
        outcome.failure = ConversionFailure::Other;
    }
}

void recordUnknownFailure(ConversionOutcome& outcome) {
    outcome.message = kUnknownException;
    outcome.failure = ConversionFailure::Other;
}

// The input read, converted and copied to the output: everything of a call
// that a refused or failed file can stop. Fills the result text's values.
void convertFile(ConversionOutcome& outcome, const ConverterMapsByFamily& maps,
                 const std::string& inFileFullPath, const std::string& inFileName,
                 const HeldFolder& working, const ConversionRequest& request) {
    auto log = mainLog();
    ChainState state;
    std::string foundName;
    {
        // The input stays open as long as its SettingsFile lives, and on
        // Windows an open file cannot be replaced: it goes before anything is
        // copied.
        const SettingsFile input(inFileFullPath);
        const SoftwareVersion found(input.version().id);
        logInfo(*log, FMT_COMPILE("Found version: {}"), found.name);
        foundName = found.name;
        state.versionId = found.id;
        state.family = found.family;
        state.deviceName = input.deviceName();
        state.deviceId = input.deviceID();
    }

    // Calls in other processes of the user write working files of the same
    // names into the same working folder: they take turns from the first copy
    // to the opening of the last working file. The copy to the output, which
    // may lie on a slow or hanging share, reads through that handle after the
    // lock is released. Every file of the working folder is reached through
    // the folder as it was checked and opened; a folder that another put in
    // its place in the meantime fails the call before anything of it is used,
    // and before the output is written.
    std::optional<ReadOnlyFile> last;
    {
        std::optional<FolderLock> workingFilesLock;
        try {
            workingFilesLock.emplace(working, [&] {
                if (request.onWaiting) {
                    request.onWaiting(waitingLine(working.path()));
                }
            });
        } catch (const std::exception&) {
            // A folder removed under the call (another put in its place) takes
            // no lock file: that is what is wrong then.
            working.checkStillInPlace();
            throw;
        }
        working.checkStillInPlace();
        removeAbandonedOutputs(working);
        state.workingPath = firstWorkingPath(working.path(), inFileName);
        copyFile(inFileFullPath, state.workingPath);
        runConversionChain(maps, state);
        last = workingFilesLock->openForCopy(workingFileName(state.workingPath));
        if (!last) {
            throw std::runtime_error("copyFile: can't open " + state.workingPath);
        }
    }
    working.checkStillInPlace();
    copyToOutput(std::move(last), state.workingPath, request.outPath, working);

    outcome.foundVersion = foundName;
    outcome.deviceName = state.deviceName;
    outcome.deviceId = state.deviceId;
    outcome.converted = state.converted;
    outcome.convertedTo = SoftwareVersion(state.versionId).name;
}

// The call from its start to its end; throws for what happens before the
// log is open or outside the conversion itself (a path text outside the ANSI
// code page on Windows, no temporary folder, a log that cannot be opened, a
// logger "main" already registered, memory); the log this call opened is
// closed then.
void runCall(const ConversionRequest& request, ConversionOutcome& outcome,
             const LogErrorHandler& onLogError) {
    // The output's folder is checked for the log and again for the output.
    const CheckedFoldersOfCall checkedFolders;
    const fs::path inFileFullPath = pathFromText(request.inFileFullPath);
    const std::string inFileName = textOfPath(inFileFullPath.filename());
    const fs::path outPath = pathFromText(request.outPath);
    const std::string outParentPath = textOfPath(outPath.parent_path());
    const HeldFolder working =
        request.temporaryFolder.empty()
            ? openPrivateWorkingFolder()
            : openPrivateWorkingFolder(pathFromText(request.temporaryFolder));
    const std::string& tempDirPath = working.path();

    CallLog callLog(request.logFolder.empty() ? outParentPath : request.logFolder, onLogError);
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("Using DLL version {}"), kLibraryVersionText);
    logInfo(*log, FMT_COMPILE("inFileFullPath: {}"), textOfPath(inFileFullPath));
    logInfo(*log, FMT_COMPILE("inFileName: {}"), inFileName);
    logInfo(*log, FMT_COMPILE("outPath: {}"), textOfPath(outPath));
    logInfo(*log, FMT_COMPILE("outParentPath: {}"), outParentPath);
    logInfo(*log, FMT_COMPILE("tempDirPath: {}"), tempDirPath);
    logInfoText(*log, "Conversion started");

    auto maps = createConverterMaps();
    try {
        convertFile(outcome, *maps, textOfPath(inFileFullPath), inFileName, working, request);
    } catch (const std::exception& e) {
        recordFailure(outcome, e);
    } catch (...) {
        recordUnknownFailure(outcome);
    }
    // The memory of the last large measInfo block, kept for a next step.
    SettingsFile::releaseSpareBlock();

    const bool converted = outcome.succeeded();
    if (!converted) {
        logErrorText(*log, "Settings file: ");
        logErrorText(*log, outcome.message);
        outcome.reports.push_back({false, outcome.message});
    }
    // What both outcomes release, in this order: the maps (each logs "destroy
    // ConverterMap"), then the log, which a successful call ends with "END".
    destroyConverterMaps(std::move(maps));
    if (converted) {
        logInfoText(*log, "END");
    }
    if (callLog.close().hitFullDisk) {
        outcome.diskFull = true;
    }
}

}  // namespace

std::string waitingLine(const std::string& folder) {
    std::string shown = folder;
    // On Windows the folder's text ends with a separator, which a message
    // leaves out.
    if (shown.size() > 1 && (shown.back() == '\\' || shown.back() == '/')) {
        shown.pop_back();
    }
    return "waiting for the working folder " + shown + ", which another conversion holds";
}

std::string ConversionOutcome::resultText() const {
    return buildResultText(foundVersion, deviceName, deviceId, converted, convertedTo);
}

ConversionOutcome convertSettingsFile(const ConversionRequest& request) {
    ConversionOutcome outcome;
    const LogErrorHandler onLogError = [&outcome](const std::string& text) {
        outcome.reports.push_back({true, text});
    };
    try {
        runCall(request, outcome, onLogError);
        return outcome;
    } catch (const std::exception& e) {
        recordFailure(outcome, e);
    } catch (...) {
        recordUnknownFailure(outcome);
    }
    outcome.reports.push_back({false, outcome.message});
    return outcome;
}

}  // namespace orvane
