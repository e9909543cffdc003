#include "CommandLine.h"

namespace orvane::setconvert {
namespace {

bool isOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

Options parseCommandLine(const std::vector<std::string>& args) {
    Options options;
    bool help = false;
    bool version = false;
    bool inspect = false;
    bool outDirGiven = false;
    std::vector<std::string> operands;

    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || !isOption(arg)) {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--inspect") {
            inspect = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--out-dir") {
            if (i + 1 == args.size()) {
                throw UsageError("option --out-dir needs a folder");
            }
            options.outDir = args[++i];
            outDirGiven = true;
        } else if (arg.rfind("--out-dir=", 0) == 0) {
            options.outDir = arg.substr(std::string("--out-dir=").size());
            outDirGiven = true;
        } else {
            throw UsageError("unknown option " + arg);
        }
    }

    if (help) {
        options.mode = Mode::Help;
        return options;
    }
    if (version) {
        options.mode = Mode::Version;
        return options;
    }
    if (outDirGiven && options.outDir.empty()) {
        throw UsageError("option --out-dir needs a folder");
    }
    if (inspect && outDirGiven) {
        throw UsageError("--inspect and --out-dir do not go together");
    }
    if (inspect || outDirGiven) {
        if (operands.empty()) {
            throw UsageError("no settings files given");
        }
        options.mode = inspect ? Mode::Inspect : Mode::Batch;
        options.files = operands;
        return options;
    }
    if (options.json) {
        throw UsageError("--json goes with --inspect or --out-dir");
    }
    if (operands.empty()) {
        throw UsageError("no settings file given");
    }
    if (operands.size() == 1) {
        throw UsageError("missing the output file after " + operands[0]);
    }
    if (operands.size() > 2) {
        throw UsageError("one input and one output only; use --out-dir DIR for several files");
    }
    options.mode = Mode::Convert;
    options.in = operands[0];
    options.out = operands[1];
    return options;
}

std::string helpText() {
    return "Usage: setconvert IN OUT\n"
           "       setconvert --out-dir DIR [--json] FILE...\n"
           "       setconvert --inspect [--json] FILE...\n"
           "       setconvert --help | --version\n"
           "\n"
           "Converts device settings files (.set) to the newest software version of their\n"
           "device line.\n"
           "\n"
           "  IN OUT         convert IN, write the result to OUT and print the result text\n"
           "  --out-dir DIR  convert every FILE into DIR under its own file name, going on\n"
           "                 past a file that fails, and print a summary\n"
           "  --inspect      show the version, device, checksum, validity and conversion\n"
           "                 chain of every FILE; writes no file and no log\n"
           "  --json         print one JSON document on standard output instead of text\n"
           "                 (with --inspect or --out-dir)\n"
           "  --help         show this help\n"
           "  --version      show the library's version text\n"
           "\n"
           "Exit status: 0 when every file went through (converted, or copied unchanged\n"
           "when there was nothing to convert; with --inspect: is valid), 1 when a file\n"
           "failed, 2 for a usage error.\n"
           "A conversion appends its trace to convert_log.log in the output's folder and\n"
           "leaves its working files in the temporary folder.\n";
}

}  // namespace orvane::setconvert
