#include "Batch.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>

#include "ExitStatus.h"
#include "FileChecks.h"
#include "InputFile.h"
#include "Inspect.h"
#include "JsonText.h"
#include "RunFolder.h"
#include "Shown.h"
#include "StopRequest.h"
#include "platform/DurableFiles.h"
#include "platform/PathText.h"

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;

// More files than this get a progress line on a terminal.
constexpr std::size_t kProgressAbove = 3;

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
    return entry.outputExisted && entry.backup.empty() ? ", overwriting the file there" : "";
}

std::string folderOf(const std::string& path) {
    return textOfPath(pathFromText(path).parent_path());
}

// The folder of `path`, "." for a bare name, as messages name it.
std::string shownFolderOf(const std::string& path) {
    const std::string folder = folderOf(path);
    return folder.empty() ? "." : folder;
}

}  // namespace

BatchEntry convertFile(const Input& input, const std::string& output,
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

std::string entryLine(const BatchEntry& entry, bool dryRun) {
    const std::string input = shown(entry.input);
    const std::string output = shown(entry.output);
    const std::string found = shown(entry.foundVersion);
    const std::string version = shown(entry.version);
    const std::string reason = shown(entry.reason);
    const bool inPlace = !entry.backup.empty();
    const std::string where =
        inPlace ? " in place, the original kept as " + shown(entry.backup) : ", " + output;
    const bool leftAsItIs = entry.input == entry.output && !inPlace;
    if (dryRun) {
        switch (entry.outcome) {
            case Outcome::Converted:
                return input + ": would convert " + found + " -> " + version + where +
                       overwriting(entry);
            case Outcome::AlreadyNewest:
                return leftAsItIs ? input + ": already the newest (" + version +
                                        "), would be left as it is"
                                  : input + ": would copy, already the newest (" + version +
                                        "), to " + output + overwriting(entry);
            case Outcome::NoStep:
                return leftAsItIs ? input + ": no conversion step from " + version +
                                        ", would be left as it is"
                                  : input + ": would copy, no conversion step from " + version +
                                        ", to " + output + overwriting(entry);
            case Outcome::Kept:
                return input + ": would keep " + output + ", it exists";
            case Outcome::Failed:
                return input + ": would fail, " + reason;
        }
    }
    switch (entry.outcome) {
        case Outcome::Converted:
            return input + ": converted " + found + " -> " + version + where;
        case Outcome::AlreadyNewest:
            return leftAsItIs
                       ? input + ": already the newest (" + version + "), left as it is"
                       : input + ": already the newest (" + version + "), copied to " + output;
        case Outcome::NoStep:
            return leftAsItIs
                       ? input + ": no conversion step from " + version + ", left as it is"
                       : input + ": no conversion step from " + version + ", copied to " + output;
        case Outcome::Kept:
            return input + ": kept, exists, " + output;
        case Outcome::Failed:
            return input + ": failed, " + reason;
    }
    return input;
}

std::optional<std::vector<std::string>> sameOutputNames(const std::vector<Input>& inputs) {
    std::map<std::string, std::vector<std::string>> byName;
    std::vector<std::string> order;
    for (const Input& input : inputs) {
        const std::string key = fileNameKey(input.outputName);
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

namespace {

// Why the batch stopped before its last file: a first Ctrl-C, a full disk,
// a signal that ended the program (a second Ctrl-C, SIGTERM, SIGHUP), or a
// run that could not start.
enum class Stop { None, CtrlC, DiskFull, Aborted, NotStarted };

// The run's per-file outcomes, as --json prints them and --report keeps them.
Json entriesJson(const std::vector<BatchEntry>& entries) {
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
        if (!entry.backup.empty()) {
            item["backup"] = jsonText(entry.backup);
        }
        list.push_back(item);
    }
    return list;
}

Json unreadableJson(const std::vector<UnreadablePlace>& places) {
    Json list = Json::array();
    for (const UnreadablePlace& place : places) {
        list.push_back({{"path", jsonText(place.path)}, {"reason", jsonText(place.reason)}});
    }
    return list;
}

// One field of a CSV line: quoted when it holds a comma, a quote or a line
// end, its quotes doubled.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char ch : text) {
        quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    }
    return quoted + "\"";
}

bool endsWithCsv(const std::string& path) {
    const std::string suffix = ".csv";
    if (path.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(path[path.size() - suffix.size() + i])) !=
            suffix[i]) {
            return false;
        }
    }
    return true;
}

// The report's text: the JSON document, or CSV when `path` ends in .csv.
std::string reportText(const std::string& path, const Json& document,
                       const std::vector<BatchEntry>& entries,
                       const std::vector<UnreadablePlace>& unreadable) {
    std::ostringstream text;
    if (!endsWithCsv(path)) {
        writeJson(text, document);
        return text.str();
    }
    text << "input,output,outcome,foundVersion,version,deviceName,deviceId,backup,reason\r\n";
    for (const BatchEntry& entry : entries) {
        const bool read = entry.outcome != Outcome::Failed && entry.outcome != Outcome::Kept;
        const std::string fields[] = {entry.input,
                                      entry.outcome != Outcome::Failed ? entry.output : "",
                                      outcomeName(entry.outcome),
                                      read ? entry.foundVersion : "",
                                      read ? entry.version : "",
                                      read ? entry.deviceName : "",
                                      read ? entry.deviceId : "",
                                      entry.backup,
                                      entry.outcome == Outcome::Failed ? entry.reason : ""};
        std::string line;
        for (const std::string& field : fields) {
            line += (line.empty() ? "" : ",") + csvField(field);
        }
        text << line << "\r\n";
    }
    for (const UnreadablePlace& place : unreadable) {
        text << csvField(place.path) << ",,unreadable,,,,,," << csvField(place.reason) << "\r\n";
    }
    return text.str();
}

// Writes the report file as an output is written: under a name of its own,
// put on the disk, then moved over the old report, so that `path` holds the
// old report or the whole new one whenever the run ends. False, said on
// `err`, when it cannot be written.
bool writeReport(const std::string& path, const Json& document,
                 const std::vector<BatchEntry>& entries,
                 const std::vector<UnreadablePlace>& unreadable, std::ostream& err) {
    try {
        replaceFileWith(path, reportText(path, document, entries, unreadable));
        return true;
    } catch (const std::exception& e) {
        err << "setconvert: --report " << shown(path) << ": cannot be written: " << shown(e.what())
            << '\n';
        return false;
    }
}

// The document of a run (what --json prints and --report keeps) from the
// files done so far.
struct RunDocument {
    const BatchSettings& settings;
    const std::vector<Input>& files;
    const std::vector<UnreadablePlace>& unreadable;

    Json json(const std::vector<BatchEntry>& entries, Stop stop,
              const std::string& fullDiskFolder) const {
        std::map<Outcome, std::size_t> counts;
        for (const BatchEntry& entry : entries) {
            ++counts[entry.outcome];
        }
        Json summary{{"files", files.size()},
                     {"converted", counts[Outcome::Converted]},
                     {"alreadyNewest", counts[Outcome::AlreadyNewest]},
                     {"noStep", counts[Outcome::NoStep]},
                     {"failed", counts[Outcome::Failed]}};
        if (counts[Outcome::Kept] != 0) summary["kept"] = counts[Outcome::Kept];
        if (!unreadable.empty()) summary["unreadable"] = unreadable.size();
        if (stop != Stop::None) summary["notStarted"] = files.size() - entries.size();
        if (stop == Stop::DiskFull) summary["diskFullIn"] = jsonText(fullDiskFolder);
        const bool inPlace = settings.conversion.inPlace;
        Json document{{"outDir", inPlace ? Json() : jsonText(settings.outDir)}};
        if (inPlace) document["inPlace"] = true;
        if (settings.conversion.dryRun) document["dryRun"] = true;
        document["files"] = entriesJson(entries);
        document["unreadable"] = unreadableJson(unreadable);
        document["summary"] = summary;
        return document;
    }
};

}  // namespace

int runBatch(const BatchSettings& settings, const InputList& inputs, std::ostream& out,
             std::ostream& err) {
    const std::string& outDir = settings.outDir;
    const bool inPlace = settings.conversion.inPlace;
    const bool dryRun = settings.conversion.dryRun;
    const std::vector<Input>& files = inputs.inputs;
    if (!inPlace && pathExists(outDir) && !isFolder(outDir)) {
        err << "setconvert: --out-dir " << shown(outDir) << ": is not a folder\n";
        return kUsageError;
    }
    if (const auto same = inPlace ? std::nullopt : sameOutputNames(files)) {
        err << "setconvert: " << same->size() << " inputs are named "
            << shown(fileNameOf(same->front())) << " (";
        for (std::size_t i = 0; i < same->size(); ++i) {
            err << (i ? ", " : "") << shown((*same)[i]);
        }
        err << "): their outputs and working files would overwrite each other\n";
        return kUsageError;
    }
    auto outputOf = [&](const Input& input) {
        return inPlace ? input.path : pathInFolder(outDir, input.outputName);
    };
    // An output that is its own input would replace the original: only an
    // in-place conversion, which keeps a backup, may do that.
    if (!inPlace) {
        for (const Input& input : files) {
            const std::string output = outputOf(input);
            if (input.problem.empty() && sameFile(input.path, output)) {
                err << "setconvert: " << shown(input.path) << ": the output " << shown(output)
                    << " is the file itself; nothing converted (--in-place converts files where "
                       "they are and keeps each original as FILE"
                    << kBackupSuffix << ")\n";
                return kUsageError;
            }
        }
    }
    for (const std::string& note : inputs.notes) {
        err << "setconvert: " << shown(note) << '\n';
    }

    const RunDocument document{settings, files, inputs.unreadable};
    // A run that cannot start says why, and in its document and report too.
    auto cannotStart = [&](const std::string& why) {
        err << "setconvert: " << shown(why) << '\n';
        Json failed = document.json({}, Stop::NotStarted, "");
        failed["error"] = jsonText(why);
        if (settings.json) {
            writeJson(out, failed);
        }
        if (!settings.report.empty()) {
            writeReport(settings.report, failed, {}, inputs.unreadable, err);
        }
        return kFileFailed;
    };
    // The files done, which a run ended by a signal (a second Ctrl-C,
    // SIGTERM, SIGHUP, the console closing) reports too, from here on: the
    // abort writes the report of what is in it, under the lock. It is
    // forgotten however the run returns.
    std::mutex entriesLock;
    std::vector<BatchEntry> entries;
    struct AbortReportForgotten {
        ~AbortReportForgotten() { setAbortReport({}); }
    } const forgotten;
    if (!settings.report.empty()) {
        setAbortReport([&] {
            const std::lock_guard<std::mutex> lock(entriesLock);
            writeReport(settings.report, document.json(entries, Stop::Aborted, ""), entries,
                        inputs.unreadable, err);
        });
    }

    // Every output folder is made and tried before the first file: a folder
    // that cannot take files fails the run once, not every file in it.
    std::map<std::string, std::string> folderProblems;
    {
        std::set<std::string> folders;
        if (!inPlace) folders.insert(outDir);
        for (const Input& input : files) {
            if (input.problem.empty()) folders.insert(folderOf(outputOf(input)));
        }
        for (const std::string& folder : folders) {
            const std::string shownFolder = folder.empty() ? "." : folder;
            if (dryRun) {
                if (!folder.empty() && !isFolder(folder) && folder == outDir) {
                    err << "setconvert: would create the folder " << shown(outDir) << '\n';
                }
                if (const auto why = whyFolderCannotBeWritten(folder)) {
                    folderProblems[folder] = *why;
                }
                continue;
            }
            if (!folder.empty() && !isFolder(folder)) {
                std::string why;
                if (!makeFolders(folder, why)) {
                    return cannotStart("cannot create the output folder " + shownFolder + ": " +
                                       why + "; nothing converted");
                }
                if (folder == outDir) {
                    err << "setconvert: created the folder " << shown(outDir) << '\n';
                }
            }
            if (const auto why = whyFolderTakesNoFile(folder)) {
                return cannotStart("cannot write in the output folder " + shownFolder + ": " +
                                   *why + "; nothing converted");
            }
        }
    }

    std::optional<RunFolder> working;
    ConversionSettings conversion = settings.conversion;
    conversion.onWaiting = [&err](const std::string& line) {
        err << "setconvert: " << line << '\n' << std::flush;
    };
    if (!dryRun) {
        try {
            if (settings.keepWorkingFiles.empty()) {
                removeAbandonedRunFolders();
            }
            working.emplace(settings.keepWorkingFiles);
        } catch (const std::exception& e) {
            return cannotStart(e.what());
        }
        conversion.temporaryFolder = working->path();
    }
    const toolkit::VersionChains chains;
    ProgressLine progressLine(settings.progress && files.size() > kProgressAbove, err);
    Stop stop = Stop::None;
    std::string fullDiskFolder;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (stopRequested()) {
            stop = Stop::CtrlC;
            break;
        }
        progressLine.show(i + 1, files.size(), shown(files[i].path));
        const std::string output = outputOf(files[i]);
        const std::string folder = folderOf(output);
        const auto problem = folderProblems.find(folder);
        {
            const FileInHand inHand;
            // With -r an output may lie in a subfolder of the output folder,
            // made (and put on the disk) before the file is converted into it.
            std::string why;
            const bool folderStands =
                dryRun || !files[i].problem.empty() || makeFolders(folder, why);
            BatchEntry done;
            if (folderStands) {
                done = convertFile(files[i], output, chains, conversion,
                                   problem != folderProblems.end() ? problem->second : "");
            } else {
                done.input = files[i].path;
                done.output = output;
                done.reason = "cannot create the folder " + shownFolderOf(output) + ": " + why;
            }
            {
                const std::lock_guard<std::mutex> lock(entriesLock);
                entries.push_back(std::move(done));
            }
            if (working) {
                working->clearAfterFile();
            }
        }
        progressLine.clear();
        const BatchEntry& entry = entries.back();
        if (!settings.json && (!settings.quiet || entry.outcome == Outcome::Failed)) {
            out << entryLine(entry, dryRun) << '\n' << std::flush;
        }
        if (entry.outcome == Outcome::Failed && !dryRun && !settings.quiet) {
            err << "setconvert: " << shown(entry.input) << ": " << shown(entry.reason) << '\n'
                << std::flush;
        }
        if (!entry.logErrors.empty()) {
            err << "setconvert: " << shown(entry.input)
                << ": the log could not be written: " << shown(entry.logErrors.front()) << '\n'
                << std::flush;
        }
        if (entry.diskFull) {
            stop = Stop::DiskFull;
            fullDiskFolder =
                entry.failedFile.empty() ? shownFolderOf(output) : shownFolderOf(entry.failedFile);
            break;
        }
    }
    progressLine.clear();
    const std::size_t notStarted = files.size() - entries.size();

    std::map<Outcome, std::size_t> counts;
    for (const BatchEntry& entry : entries) {
        ++counts[entry.outcome];
    }
    const std::size_t unreadable = inputs.unreadable.size();
    const Json result = document.json(entries, stop, fullDiskFolder);
    if (settings.json) {
        writeJson(out, result);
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
        if (unreadable != 0) {
            out << ", " << unreadable << " unreadable";
        }
        if (stop == Stop::CtrlC) {
            out << "; stopped, " << notStarted << " not started";
        } else if (stop == Stop::DiskFull) {
            out << "; stopped: disk full in " << shown(fullDiskFolder) << "; " << notStarted
                << " not started";
        }
        out << '\n';
        if (!settings.quiet) {
            for (const BatchEntry& entry : entries) {
                if (entry.outcome == Outcome::Failed) {
                    out << "  failed: " << shown(entry.input) << ": " << shown(entry.reason)
                        << '\n';
                }
            }
        }
        for (const UnreadablePlace& place : inputs.unreadable) {
            out << "  unreadable: " << shown(place.path) << ": " << shown(place.reason) << '\n';
        }
    }
    bool reported = true;
    if (!settings.report.empty()) {
        // Held as a file is: an abort that comes now waits until the report
        // is in place.
        const FileInHand inHand;
        setAbortReport({});
        reported = writeReport(settings.report, result, entries, inputs.unreadable, err);
    }
    if (stop == Stop::CtrlC) {
        return kStoppedByCtrlC;
    }
    return counts[Outcome::Failed] == 0 && unreadable == 0 && stop == Stop::None && reported
               ? kSuccess
               : kFileFailed;
}

}  // namespace orvane::setconvert
