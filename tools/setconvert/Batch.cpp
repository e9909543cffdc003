#include "Batch.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "ExitStatus.h"
#include "InputFile.h"
#include "Inspect.h"
#include "JsonText.h"
#include "LibraryCall.h"
#include "StopRequest.h"
#include "WorkingFolder.h"

#ifdef _WIN32
#    include <windows.h>
#endif

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;

// More files than this get a progress line on a terminal.
constexpr std::size_t kProgressAbove = 3;

// The key under which Windows takes two names for one: the names in
// upper case, as its file systems compare them.
std::string outputKey(const std::string& name) {
#ifdef _WIN32
    std::wstring wide = toolkit::pathFromText(name).native();
    if (!wide.empty()) {
        CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    }
    return fs::path(wide).u8string();
#else
    return name;
#endif
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Converted:
            return "converted";
        case Outcome::AlreadyNewest:
            return "already-newest";
        case Outcome::NoStep:
            return "no-step";
        case Outcome::Kept:
            return "kept";
        case Outcome::Failed:
            return "failed";
    }
    return "failed";
}

bool isRefusal(Problem problem) {
    return problem == Problem::UnknownVersion || problem == Problem::WrongChecksum ||
           problem == Problem::ShortFile;
}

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

class ProgressLine {
  public:
    ProgressLine(bool shown, std::ostream& err) : shown_(shown), err_(err) {}
    void show(std::size_t done, std::size_t total, const std::string& file) {
        if (!shown_) return;
        std::string text = "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + file;
        clear();
        err_ << text << std::flush;
        width_ = text.size();
    }
    void clear() {
        if (!shown_ || width_ == 0) return;
        err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
        width_ = 0;
    }

  private:
    bool shown_;
    std::ostream& err_;
    std::size_t width_ = 0;
};

std::string overwriting(const BatchEntry& entry) {
    return entry.outputExisted ? ", overwriting the file there" : "";
}

}  // namespace

BatchEntry convertFile(const Input& input, const std::string& output,
                       const toolkit::VersionChains& chains, const ConversionSettings& settings) {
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
    if (settings.noClobber && entry.outputExisted) {
        entry.outcome = Outcome::Kept;
        return entry;
    }
    if (settings.dryRun || inspection.problem == Problem::NameTooLong) {
        plan(entry, inspection);
        return entry;
    }

    const LibraryCall call = convertWithLibrary(input.path, output);
    if (call.result != 0) {
        const std::string library =
            call.failure.empty() ? "the library refused the file" : call.failure;
        entry.reason = isRefusal(inspection.problem)
                           ? inspection.reason + " (library: " + library + ")"
                           : library;
        return entry;
    }
    entry.resultText = call.resultText;
    const auto values = parseResultText(call.resultText);
    if (!values) {
        entry.reason = "unexpected result text: " + call.resultText;
        return entry;
    }
    entry.foundVersion = values->foundVersion;
    entry.deviceName = values->deviceName;
    entry.deviceId = values->deviceId;
    if (values->converted) {
        entry.outcome = Outcome::Converted;
        entry.version = values->convertedTo;
    } else {
        entry.version = values->foundVersion;
        const std::optional<toolkit::VersionFacts> version =
            toolkit::findVersion(values->foundVersion);
        entry.outcome =
            version && chains.isNewest(*version) ? Outcome::AlreadyNewest : Outcome::NoStep;
    }
    return entry;
}

std::string entryLine(const BatchEntry& entry, bool dryRun) {
    if (dryRun) {
        switch (entry.outcome) {
            case Outcome::Converted:
                return entry.input + ": would convert " + entry.foundVersion + " -> " +
                       entry.version + ", " + entry.output + overwriting(entry);
            case Outcome::AlreadyNewest:
                return entry.input + ": would copy, already the newest (" + entry.version +
                       "), to " + entry.output + overwriting(entry);
            case Outcome::NoStep:
                return entry.input + ": would copy, no conversion step from " + entry.version +
                       ", to " + entry.output + overwriting(entry);
            case Outcome::Kept:
                return entry.input + ": would keep " + entry.output + ", it exists";
            case Outcome::Failed:
                return entry.input + ": would fail, " + entry.reason;
        }
    }
    switch (entry.outcome) {
        case Outcome::Converted:
            return entry.input + ": converted " + entry.foundVersion + " -> " + entry.version +
                   ", " + entry.output;
        case Outcome::AlreadyNewest:
            return entry.input + ": already the newest (" + entry.version + "), copied to " +
                   entry.output;
        case Outcome::NoStep:
            return entry.input + ": no conversion step from " + entry.version + ", copied to " +
                   entry.output;
        case Outcome::Kept:
            return entry.input + ": kept, exists, " + entry.output;
        case Outcome::Failed:
            return entry.input + ": failed, " + entry.reason;
    }
    return entry.input;
}

std::optional<std::vector<std::string>> sameOutputNames(const std::vector<Input>& inputs) {
    std::map<std::string, std::vector<std::string>> byName;
    std::vector<std::string> order;
    for (const Input& input : inputs) {
        const std::string key = outputKey(input.outputName);
        auto& group = byName[key];
        if (group.empty()) order.push_back(key);
        group.push_back(input.path);
    }
    for (const std::string& key : order) {
        if (byName[key].size() > 1) {
            return byName[key];
        }
    }
    return std::nullopt;
}

int runBatch(const BatchSettings& settings, const InputList& inputs, std::ostream& out,
             std::ostream& err) {
    const std::string& outDir = settings.outDir;
    const bool dryRun = settings.conversion.dryRun;
    if (pathExists(outDir) && !isFolder(outDir)) {
        err << "setconvert: --out-dir " << outDir << ": is not a folder\n";
        return kUsageError;
    }
    if (const auto same = sameOutputNames(inputs.inputs)) {
        err << "setconvert: " << same->size() << " inputs are named " << fileNameOf(same->front())
            << " (";
        for (std::size_t i = 0; i < same->size(); ++i) {
            err << (i ? ", " : "") << (*same)[i];
        }
        err << "): their outputs and working files would overwrite each other\n";
        return kUsageError;
    }
    for (const std::string& note : inputs.notes) {
        err << "setconvert: " << note << '\n';
    }
    if (!isFolder(outDir)) {
        if (dryRun) {
            err << "setconvert: would create the folder " << outDir << '\n';
        } else {
            std::error_code error;
            fs::create_directories(toolkit::pathFromText(outDir), error);
            if (error || !isFolder(outDir)) {
                err << "setconvert: --out-dir " << outDir
                    << ": cannot create the folder: " << error.message() << '\n';
                return kUsageError;
            }
            err << "setconvert: created the folder " << outDir << '\n';
        }
    }

    std::optional<WorkingFolder> working;
    if (!dryRun) {
        working.emplace(settings.keepWorkingFiles);
    }
    const toolkit::VersionChains chains;
    const std::vector<Input>& files = inputs.inputs;
    ProgressLine progressLine(settings.progress && files.size() > kProgressAbove, err);
    std::vector<BatchEntry> entries;
    for (std::size_t i = 0; i < files.size() && !stopRequested(); ++i) {
        progressLine.show(i + 1, files.size(), files[i].path);
        const std::string output = pathInFolder(outDir, files[i].outputName);
        if (!dryRun && files[i].problem.empty()) {
            // With -r an output may lie in a subfolder of the output folder.
            std::error_code error;
            fs::create_directories(toolkit::pathFromText(output).parent_path(), error);
        }
        entries.push_back(convertFile(files[i], output, chains, settings.conversion));
        progressLine.clear();
        const BatchEntry& entry = entries.back();
        if (!settings.json && (!settings.quiet || entry.outcome == Outcome::Failed)) {
            out << entryLine(entry, dryRun) << '\n' << std::flush;
        }
        if (entry.outcome == Outcome::Failed && !dryRun) {
            err << "setconvert: " << entry.input << ": " << entry.reason << '\n' << std::flush;
        }
    }
    progressLine.clear();
    const bool stopped = entries.size() < files.size();
    const std::size_t notStarted = files.size() - entries.size();

    std::map<Outcome, std::size_t> counts;
    for (const BatchEntry& entry : entries) {
        ++counts[entry.outcome];
    }
    if (settings.json) {
        Json list = Json::array();
        for (const BatchEntry& entry : entries) {
            Json item;
            item["input"] = jsonText(entry.input);
            const bool read = entry.outcome != Outcome::Failed && entry.outcome != Outcome::Kept;
            item["output"] = entry.outcome != Outcome::Failed ? jsonText(entry.output) : Json();
            item["outcome"] = outcomeName(entry.outcome);
            item["foundVersion"] = read ? jsonText(entry.foundVersion) : Json();
            item["version"] = read ? jsonText(entry.version) : Json();
            item["deviceName"] = read ? jsonText(entry.deviceName) : Json();
            item["deviceId"] = read ? jsonText(entry.deviceId) : Json();
            item["reason"] = entry.outcome == Outcome::Failed ? jsonText(entry.reason) : Json();
            list.push_back(item);
        }
        Json summary{{"files", files.size()},
                     {"converted", counts[Outcome::Converted]},
                     {"alreadyNewest", counts[Outcome::AlreadyNewest]},
                     {"noStep", counts[Outcome::NoStep]},
                     {"failed", counts[Outcome::Failed]}};
        if (counts[Outcome::Kept] != 0) summary["kept"] = counts[Outcome::Kept];
        if (stopped) summary["notStarted"] = notStarted;
        writeJson(out, {{"outDir", jsonText(outDir)}, {"files", list}, {"summary", summary}});
    } else {
        out << '\n'
            << files.size() << (files.size() == 1 ? " file" : " files")
            << (dryRun ? " (dry run, nothing written): " : ": ") << counts[Outcome::Converted]
            << (dryRun ? " to convert, " : " converted, ") << counts[Outcome::AlreadyNewest]
            << " already newest, ";
        if (counts[Outcome::NoStep] != 0) {
            out << counts[Outcome::NoStep] << " without a conversion step, ";
        }
        if (counts[Outcome::Kept] != 0) {
            out << counts[Outcome::Kept] << " kept, ";
        }
        out << counts[Outcome::Failed] << (dryRun ? " to fail" : " failed");
        if (stopped) {
            out << "; stopped, " << notStarted << " not started";
        }
        out << '\n';
        for (const BatchEntry& entry : entries) {
            if (entry.outcome == Outcome::Failed) {
                out << "  failed: " << entry.input << ": " << entry.reason << '\n';
            }
        }
    }
    if (stopped) {
        return kStoppedByCtrlC;
    }
    return counts[Outcome::Failed] == 0 ? kSuccess : kFileFailed;
}

}  // namespace orvane::setconvert
