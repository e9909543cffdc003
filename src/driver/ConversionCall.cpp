#include "driver/ConversionCall.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "driver/ConversionChain.h"
#include "driver/DiagnosticLog.h"
#include "driver/LibraryVersion.h"
#include "driver/ResultText.h"
#include "driver/WorkingFiles.h"
#include "platform/FolderLock.h"
#include "platform/PathText.h"
#include "platform/ReplacementFile.h"
#include "platform/TemporaryFolder.h"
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
std::string convertFile(const ConverterMapsByFamily& maps, ChainState& state,
                        const std::string& inFileFullPath, const std::string& inFileName,
                        const std::string& tempDirPath, const std::string& outPath,
                        const std::string& outParentPath) {
    auto log = mainLog();
    state.current = std::make_unique<SettingsFile>(inFileFullPath);
    const SoftwareVersion found(state.current->version().id);
    log->info("Found version: {}", found.name);
    state.versionId = found.id;
    state.family = found.family;
    state.deviceName = state.current->deviceName();
    state.deviceId = state.current->deviceID();
    // The input stays open as long as its SettingsFile lives, and on Windows an
    // open file cannot be replaced: release it before anything is copied.
    state.current.reset();

    // Calls in other processes that use the same temporary folder write
    // working files of the same names: they take turns from the first copy to
    // the last.
    const FolderLock workingFilesLock(tempDirPath);
    removeAbandonedReplacements(tempDirPath);
    removeAbandonedReplacements(outParentPath);

    state.workingPath = firstWorkingPath(tempDirPath, inFileName);
    copyFile(inFileFullPath, state.workingPath, ReplacementKind::WorkingFile);
    runConversionChain(maps, state);
    state.current.reset();
    copyFile(state.workingPath, outPath, ReplacementKind::Output);

    return buildResultText(found.name, state.deviceName, state.deviceId, state.converted,
                           SoftwareVersion(state.versionId).name);
}

}  // namespace

int convertSettingsFile(const std::string& inFileFullPathText, const std::string& outPathText,
                        char* resultText) {
    const fs::path inFileFullPath = pathFromText(inFileFullPathText);
    const std::string inFileName = textOfPath(inFileFullPath.filename());
    const fs::path outPath = pathFromText(outPathText);
    const std::string outParentPath = textOfPath(outPath.parent_path());
    const std::string tempDirPath = textOfPath(systemTemporaryFolder());

    CallLog callLog(outParentPath);
    auto log = mainLog();
    log->info("Using DLL version {}", kLibraryVersionText);
    log->info("inFileFullPath: {}", textOfPath(inFileFullPath));
    log->info("inFileName: {}", inFileName);
    log->info("outPath: {}", textOfPath(outPath));
    log->info("outParentPath: {}", outParentPath);
    log->info("tempDirPath: {}", tempDirPath);
    log->info("Conversion started");

    auto maps = createConverterMaps();
    ChainState state;
    std::string text;
    std::string failure;
    try {
        text = convertFile(*maps, state, textOfPath(inFileFullPath), inFileName, tempDirPath,
                           outPathText, outParentPath);
    } catch (const std::exception& e) {
        failure = failureMessage(e);
    } catch (...) {
        failure = kUnknownException;
    }

    if (!failure.empty()) {
        log->error("Settings file: ");
        log->error(failure);
        std::cerr << failure;
        state.current.reset();
        destroyConverterMaps(std::move(maps));
        callLog.close();
        return 1;
    }

    copyResultText(text, resultText);
    state.current.reset();
    destroyConverterMaps(std::move(maps));
    log->info("END");
    callLog.close();
    return 0;
}

}  // namespace orvane
