#include "driver/ConversionCall.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <utility>

#include "driver/ConversionChain.h"
#include "driver/LibraryVersion.h"
#include "driver/ResultText.h"
#include "driver/WorkingFiles.h"
#include "log/DiagnosticLog.h"
#include "platform/FolderLock.h"
#include "platform/PathText.h"
#include "platform/ReadOnlyFile.h"
#include "platform/WorkingFolder.h"
#include "rulesets/ConverterMap.h"
#include "settingsfile/SettingsFile.h"
#include "settingsfile/SoftwareVersion.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// The log of one call: open from construction until close(), or until the
// object goes, whichever comes first.
class CallLog {
  public:
    explicit CallLog(const std::string& outParentPath) { openDiagnosticLog(outParentPath); }
    ~CallLog() {
        if (open_) {
            closeDiagnosticLog();
        }
    }
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    void close() {
        closeDiagnosticLog();
        open_ = false;
    }

  private:
    bool open_ = true;
};

// The input read, converted and copied to the output: everything of a call
// that a refused or failed file can stop. Returns the result text.
std::string convertFile(const ConverterMapsByFamily& maps, const std::string& inFileFullPath,
                        const std::string& inFileName, const std::string& tempDirPath,
                        const std::string& outPath) {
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
    // lock is released.
    std::optional<ReadOnlyFile> last;
    {
        FolderLock workingFilesLock(tempDirPath);
        removeAbandonedOutputs(tempDirPath);
        state.workingPath = firstWorkingPath(tempDirPath, inFileName);
        copyFile(inFileFullPath, state.workingPath, ReplacementKind::WorkingFile);
        runConversionChain(maps, state);
        last = openSource(state.workingPath);
    }
    copyToOutput(std::move(last), state.workingPath, outPath, tempDirPath);

    return buildResultText(foundName, state.deviceName, state.deviceId, state.converted,
                           SoftwareVersion(state.versionId).name);
}

}  // namespace

int convertSettingsFile(const std::string& inFileFullPathText, const std::string& outPathText,
                        char* resultText) {
    const fs::path inFileFullPath = pathFromText(inFileFullPathText);
    const std::string inFileName = textOfPath(inFileFullPath.filename());
    const fs::path outPath = pathFromText(outPathText);
    const std::string outParentPath = textOfPath(outPath.parent_path());
    const std::string tempDirPath = privateWorkingFolder();

    CallLog callLog(outParentPath);
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("Using DLL version {}"), kLibraryVersionText);
    logInfo(*log, FMT_COMPILE("inFileFullPath: {}"), textOfPath(inFileFullPath));
    logInfo(*log, FMT_COMPILE("inFileName: {}"), inFileName);
    logInfo(*log, FMT_COMPILE("outPath: {}"), textOfPath(outPath));
    logInfo(*log, FMT_COMPILE("outParentPath: {}"), outParentPath);
    logInfo(*log, FMT_COMPILE("tempDirPath: {}"), tempDirPath);
    log->info("Conversion started");

    auto maps = createConverterMaps();
    std::string text;
    std::string failure;
    try {
        text = convertFile(*maps, textOfPath(inFileFullPath), inFileName, tempDirPath, outPathText);
    } catch (const std::exception& e) {
        failure = failureMessage(e);
    } catch (...) {
        failure = kUnknownException;
    }

    const bool converted = failure.empty();
    if (converted) {
        copyResultText(text, resultText);
    } else {
        log->error("Settings file: ");
        log->error(failure);
        std::cerr << failure;
    }
    // What both outcomes release, in this order: the maps (each logs "destroy
    // ConverterMap"), then the log, which a successful call ends with "END".
    destroyConverterMaps(std::move(maps));
    if (converted) {
        log->info("END");
    }
    callLog.close();
    return converted ? 0 : 1;
}

}  // namespace orvane
