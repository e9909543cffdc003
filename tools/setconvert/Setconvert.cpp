#include "Setconvert.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

#include "Batch.h"
#include "CommandLine.h"
#include "CoreForTools.h"
#include "EntryLine.h"
#include "FileChecks.h"
#include "InputFile.h"
#include "Inputs.h"
#include "Inspect.h"
#include "RunFolder.h"
#include "Shown.h"
#include "StopRequest.h"
#include "platform/PathText.h"

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;

// The result text of `entry` with the control characters of its header
// texts escaped: the library's five lines, each field shown.
std::string shownResultText(const BatchEntry& entry) {
    return toolkit::kFoundVersionPrefix + shown(entry.foundVersion) + "\n" +
           toolkit::kDeviceNamePrefix + shown(entry.deviceName) + "\n" + toolkit::kDeviceIdPrefix +
           shown(entry.deviceId) + "\n\n" +
           (entry.outcome == Outcome::Converted ? toolkit::kConvertedPrefix + shown(entry.version)
                                                : std::string(toolkit::kNotConvertedLine));
}

// IN OUT: one conversion; the result text as the library makes it.
int convertOneFile(const Options& options, ProgramStreams& streams) {
    std::ostream& err = streams.err;
    if (isFolder(options.out)) {
        err << "setconvert: " << shown(options.out)
            << ": is a folder; give the output file's path\n";
        return kFileFailed;
    }
    if (sameFile(options.in, options.out)) {
        err << "setconvert: " << shown(options.out) << ": is the input " << shown(options.in)
            << " itself; nothing converted (--in-place converts a file where it is and keeps "
               "the original as FILE"
            << kBackupSuffix << ")\n";
        return kUsageError;
    }
    Input input{options.in, fileNameOf(options.in), ""};
    if (const auto found = streams.outsideCodePage.find(options.in);
        found != streams.outsideCodePage.end()) {
        input.problem = outsideCodePageProblem(found->second);
    }
    ConversionSettings settings;
    settings.noClobber = options.noClobber;
    settings.dryRun = options.dryRun;
    settings.onWaiting = [&err](const std::string& line) {
        err << "setconvert: " << line << '\n' << std::flush;
    };
    const fs::path parent = pathFromText(options.out).parent_path();
    const std::string parentText = textOfPath(parent);
    std::string folderProblem;
    std::optional<RunFolder> working;
    if (options.dryRun) {
        if (const auto why = whyFolderCannotBeWritten(parentText)) {
            folderProblem = *why;
        }
    } else {
        if (!parent.empty() && !pathExists(parentText)) {
            std::string why;
            if (!makeFolders(parentText, why)) {
                err << "setconvert: cannot create the folder " << shown(parentText) << ": " << why
                    << '\n';
                return kFileFailed;
            }
            err << "setconvert: created the folder " << shown(parentText) << '\n';
        }
        if (options.keepWorkingFiles.empty()) {
            removeAbandonedRunFolders();
        }
        working.emplace(options.keepWorkingFiles);
        settings.temporaryFolder = working->path();
    }
    const toolkit::VersionChains chains;
    BatchEntry entry;
    {
        const FileInHand inHand;
        entry = convertInput(input, options.out, chains, settings, folderProblem);
    }
    if (options.dryRun || entry.outcome == Outcome::Kept) {
        streams.out << entryLine(entry, options.dryRun) << '\n';
        return entry.outcome == Outcome::Failed ? kFileFailed : kSuccess;
    }
    if (!entry.logErrors.empty()) {
        err << "setconvert: the log could not be written: " << shown(entry.logErrors.front())
            << '\n';
    }
    if (entry.outcome == Outcome::Failed) {
        err << "setconvert: " << shown(entry.input) << ": " << shown(entry.reason) << '\n';
        return kFileFailed;
    }
    streams.out << shownResultText(entry) << '\n';
    return kSuccess;
}

// The files of the command line, then those of --files-from.
std::optional<InputList> inputsOf(const Options& options, ProgramStreams& streams) {
    std::vector<std::string> arguments = options.files;
    if (!options.filesFrom.empty()) {
        std::vector<std::string> listed;
        if (options.filesFrom == "-") {
            if (streams.in == nullptr) {
                streams.err << "setconvert: --files-from -: no standard input\n";
                return std::nullopt;
            }
            listed = readFileList(*streams.in);
        } else {
            std::ifstream list(pathFromText(options.filesFrom));
            if (!list) {
                streams.err << "setconvert: --files-from " << options.filesFrom
                            << ": cannot be read\n";
                return std::nullopt;
            }
            listed = readFileList(list);
        }
        arguments.insert(arguments.end(), listed.begin(), listed.end());
    }
    return expandInputs(arguments, options.recursive, streams.outsideCodePage);
}

int runMode(const Options& options, ProgramStreams& streams) {
    switch (options.mode) {
        case Mode::Help:
            streams.out << helpText();
            return kSuccess;
        case Mode::Version:
            streams.out << toolkit::libraryVersionText() << '\n';
            return kSuccess;
        case Mode::Convert:
            return convertOneFile(options, streams);
        case Mode::Inspect: {
            const std::optional<InputList> inputs = inputsOf(options, streams);
            if (!inputs) return kUsageError;
            for (const std::string& note : inputs->notes) {
                streams.err << "setconvert: " << note << '\n';
            }
            return runInspect(*inputs, options.json, streams.out, streams.err);
        }
        case Mode::Batch: {
            const std::optional<InputList> inputs = inputsOf(options, streams);
            if (!inputs) return kUsageError;
            BatchSettings settings;
            settings.outDir = options.outDir;
            settings.conversion.noClobber = options.noClobber;
            settings.conversion.dryRun = options.dryRun;
            settings.conversion.inPlace = options.inPlace;
            settings.report = options.report;
            settings.json = options.json;
            settings.quiet = options.quiet;
            settings.progress = streams.terminal;
            settings.keepWorkingFiles = options.keepWorkingFiles;
            return runBatch(settings, *inputs, streams.out, streams.err);
        }
    }
    return kFileFailed;
}

}  // namespace

int runSetconvert(const std::vector<std::string>& args, ProgramStreams& streams) {
    Options options;
    try {
        options = parseCommandLine(args);
    } catch (const UsageError& e) {
        streams.err << "setconvert: " << e.what() << " (see setconvert --help)\n";
        return kUsageError;
    }
    int status = kFileFailed;
    try {
        status = runMode(options, streams);
    } catch (const std::exception& e) {
        streams.err << "setconvert: " << e.what() << '\n';
        status = kFileFailed;
    }
    // What could not be printed is lost to the user: the run failed.
    if (!streams.out.flush()) {
        streams.err << "setconvert: cannot write the standard output\n";
        if (status == kSuccess) status = kFileFailed;
    }
    return status;
}

int runSetconvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool terminal) {
    ProgramStreams streams{out, err};
    streams.terminal = terminal;
    return runSetconvert(args, streams);
}

}  // namespace orvane::setconvert
