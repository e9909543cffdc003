#include "Setconvert.h"

#include <exception>

#include "Batch.h"
#include "CommandLine.h"
#include "CoreForTools.h"
#include "InputFile.h"
#include "Inspect.h"
#include "LibraryCall.h"

namespace orvane::setconvert {
namespace {

// IN OUT: one call of the export; the result text as the library wrote it.
int convertOneFile(const std::string& in, const std::string& out, std::ostream& outStream,
                   std::ostream& err) {
    if (const auto why = whyNotReadable(in)) {
        err << "setconvert: " << in << ": " << *why << '\n';
        return kFileFailed;
    }
    if (isFolder(out)) {
        err << "setconvert: " << out << ": is a folder; give the output file's path\n";
        return kFileFailed;
    }
    const LibraryCall call = convertWithLibrary(in, out);
    if (call.result != 0) {
        err << "setconvert: " << in << ": "
            << (call.failure.empty() ? "the library refused the file" : call.failure) << '\n';
        return kFileFailed;
    }
    outStream << call.resultText << '\n';
    return kSuccess;
}

}  // namespace

int runSetconvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool terminal) {
    Options options;
    try {
        options = parseCommandLine(args);
    } catch (const UsageError& e) {
        err << "setconvert: " << e.what() << " (see setconvert --help)\n";
        return kUsageError;
    }
    try {
        switch (options.mode) {
            case Mode::Help:
                out << helpText();
                return kSuccess;
            case Mode::Version:
                out << toolkit::libraryVersionText() << '\n';
                return kSuccess;
            case Mode::Convert:
                return convertOneFile(options.in, options.out, out, err);
            case Mode::Inspect:
                return runInspect(options.files, options.json, out, err);
            case Mode::Batch:
                return runBatch(options.outDir, options.files, options.json, terminal, out, err);
        }
    } catch (const std::exception& e) {
        err << "setconvert: " << e.what() << '\n';
    }
    return kFileFailed;
}

}  // namespace orvane::setconvert
