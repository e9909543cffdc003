#include "Setconvert.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <optional>

#include "Batch.h"
#include "CommandLine.h"
#include "Compare.h"
#include "CoreForTools.h"
#include "Explain.h"
#include "InputFile.h"
#include "Inputs.h"
#include "Inspect.h"
#include "JsonText.h"
#include "Shown.h"
#include "platform/PathText.h"
#include "platform/tools/PipedProcess.h"

namespace orvane::setconvert {
namespace {

// IN OUT: a batch of one, which prints the result text as the library makes
// it.
int convertOneFile(const Options& options, ProgramStreams& streams) {
    InputList inputs;
    Input input{options.in, fileNameOf(options.in), ""};
    // The argument is the key and its UTF-8 form the value. A match stays in the list with its
    // problem text, so runBatch still gets exactly one input.
    if (const auto found = streams.outsideCodePage.find(options.in);
        found != streams.outsideCodePage.end()) {
        input.unusable = outsideCodePageProblem(found->second);
    }
    inputs.inputs.push_back(input);
    BatchSettings settings;
    // The single output file goes into `output`; a batch sets `outDir` or `inPlace` instead, and
    // dropped files set `besideInputs`.
    settings.output = options.out;
    settings.conversion.noClobber = options.noClobber;
    settings.conversion.force = options.force;
    settings.conversion.dryRun = options.dryRun;
    settings.keepWorkingFiles = options.keepWorkingFiles;
    settings.conversion.logFolder = options.logFolder;
    return runBatch(settings, inputs, streams.out, streams.err);
}

// A usage error said on standard error, and with --json also as the document
// {"error": ...} on standard output, so that a script that reads the document
// learns why there is no other. `hint`: the reference to the help that the
// error on standard error ends with.
void tellUsageError(bool json, const std::string& why, ProgramStreams& streams,
                    const char* hint = "") {
    streams.err << "setconvert: " << why << hint << '\n';
    if (json) {
        Json document;
        document["error"] = jsonText(why);
        writeJson(streams.out, document);
    }
}

// The files of the command line, then those of --files-from; `dropped`:
// files and folders dropped onto the program.
std::optional<InputList> inputsOf(const Options& options, ProgramStreams& streams,
                                  bool dropped = false) {
    std::vector<std::string> arguments = options.files;
    std::map<std::string, std::string> outsideCodePage = streams.outsideCodePage;
    if (!options.filesFrom.empty()) {
        std::optional<FileList> listed;
        std::string why;
        if (options.filesFrom == "-") {
            if (streams.in == nullptr) {
                tellUsageError(options.json, "--files-from -: no standard input", streams);
                return std::nullopt;
            }
            listed = readFileList(*streams.in, options.nullSeparated, why);
        } else {
            std::ifstream list(pathFromText(options.filesFrom), std::ios::binary);
            if (!list) {
                tellUsageError(options.json,
                               "--files-from " + options.filesFrom + ": cannot be read", streams);
                return std::nullopt;
            }
            listed = readFileList(list, options.nullSeparated, why);
        }
        if (!listed) {
            tellUsageError(options.json, "--files-from " + shown(options.filesFrom) + ": " + why,
                           streams, " (see setconvert --help)");
            return std::nullopt;
        }
        arguments.insert(arguments.end(), listed->paths.begin(), listed->paths.end());
        outsideCodePage.insert(listed->outsideCodePage.begin(), listed->outsideCodePage.end());
    }
    return expandInputs(arguments, options.recursive, outsideCodePage, dropped);
}

// How many files a batch converts at a time: as asked, else one per
// processor that the process may use; one in a program that cannot start
// setconvert.
unsigned jobsOf(const Options& options, const ProgramStreams& streams) {
    if (!streams.canStartWorkers) return 1;
    if (options.jobs != 0) return options.jobs;
    return std::min(processorsForThisProcess(), kMostJobs);
}

// The folder beside each dropped file that takes its conversion.
constexpr const char* kDroppedOutputFolder = "converted";

// A lone "-" has size 1 and does not count as an option, nor does an empty argument; "-x" and "/?"
// do. One option among the arguments is enough to send all of them to the command line parser.
bool anyOption(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if ((arg.size() > 1 && arg[0] == '-') || arg == "/?") return true;
    }
    return false;
}

// Files and folders dropped onto the program in Explorer: a batch whose
// outputs go beside their inputs.
int convertDropped(const std::vector<std::string>& args, ProgramStreams& streams) {
    Options options;
    options.files = args;
    const std::optional<InputList> inputs = inputsOf(options, streams, true);
    if (!inputs) return kUsageError;
    BatchSettings settings;
    settings.besideInputs = kDroppedOutputFolder;
    settings.conversion.dropped = true;
    // One window shows both outputs: a failure is told once, on its line.
    settings.failuresOnTheirLinesAlone = true;
    settings.progress = streams.terminal;
    settings.jobs = jobsOf(options, streams);
    return runBatch(settings, *inputs, streams.out, streams.err);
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
            return runInspect(*inputs, options.json, options.summary, streams.out, streams.err);
        }
        case Mode::Explain: {
            const std::optional<InputList> inputs = inputsOf(options, streams);
            if (!inputs) return kUsageError;
            for (const std::string& note : inputs->notes) {
                streams.err << "setconvert: " << note << '\n';
            }
            return runExplain(*inputs, options.json, streams.out, streams.err);
        }
        case Mode::Compare:
            return runCompare(options.in, options.out, options.json, streams.out, streams.err);
        case Mode::Batch: {
            const std::optional<InputList> inputs = inputsOf(options, streams);
            if (!inputs) return kUsageError;
            BatchSettings settings;
            settings.outDir = options.outDir;
            settings.conversion.noClobber = options.noClobber;
            settings.conversion.force = options.force;
            settings.conversion.dryRun = options.dryRun;
            settings.conversion.inPlace = options.inPlace;
            settings.report = options.report;
            settings.json = options.json;
            settings.quiet = options.quiet;
            settings.progress = streams.terminal;
            settings.keepWorkingFiles = options.keepWorkingFiles;
            settings.conversion.logFolder = options.logFolder;
            settings.jobs = jobsOf(options, streams);
            return runBatch(settings, *inputs, streams.out, streams.err);
        }
    }
    return kFileFailed;
}

}  // namespace

int runSetconvert(const std::vector<std::string>& args, ProgramStreams& streams) {
    if (streams.ownConsole && !anyOption(args)) {
        streams.keepWindowOpen = true;
        int status = kSuccess;
        if (args.empty()) {
            streams.out << helpText() << "\nDrop settings files or folders onto setconvert to "
                        << "convert each into the folder " << kDroppedOutputFolder
                        << " beside it.\n";
        } else {
            try {
                status = convertDropped(args, streams);
            } catch (const std::exception& e) {
                streams.err << "setconvert: " << e.what() << '\n';
                status = kFileFailed;
            }
        }
        streams.out << "\nPress a key to close this window.\n" << std::flush;
        return status;
    }
    Options options;
    try {
        options = parseCommandLine(args);
    } catch (const UsageError& e) {
        // The options were not read: --json is looked for among the words.
        const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
        tellUsageError(json, e.what(), streams, " (see setconvert --help)");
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
    if (!streams.out.flush() && status != kStandardOutputClosed) {
        streams.err << "setconvert: cannot write the standard output\n";
        if (status == kSuccess) status = kFileFailed;
    }
    return status;
}

int runSetconvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool terminal) {
    // The other members keep their defaults: ownConsole is false, so arguments always go through
    // the parser; `in` is null, so "--files-from -" is a usage error; canStartWorkers is false, so
    // jobsOf gives 1.
    ProgramStreams streams{out, err};
    streams.terminal = terminal;
    return runSetconvert(args, streams);
}

}  // namespace orvane::setconvert
