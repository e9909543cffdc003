#include "Batch.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "BatchWorkers.h"
#include "EntryLine.h"
#include "ExitStatus.h"
#include "FileChecks.h"
#include "InputFile.h"
#include "RunChecks.h"
#include "RunFolder.h"
#include "RunReport.h"
#include "Shown.h"
#include "StopRequest.h"
#include "platform/PathText.h"
#include "platform/tools/PipedProcess.h"

namespace orvane::setconvert {
namespace {

// More files than this get a progress line on a terminal.
constexpr std::size_t kProgressAbove = 3;

// One run over the inputs: the checks before anything is written, the
// output folders and the run's folder made, the files converted (side by side
// with -j), then the summary and the report.
class BatchRun {
  public:
    BatchRun(const BatchSettings& settings, const InputList& inputs, std::ostream& out,
             std::ostream& err)
        : settings_(settings),
          inputs_(inputs),
          files_(inputs.inputs),
          out_(out),
          err_(err),
          document_{settings, inputs.inputs, inputs.unreadable} {}

    int run() {
        if (const auto refused = refuseBeforeAnything(settings_, files_, err_)) return *refused;
        for (const std::string& note : inputs_.notes) {
            err_ << "setconvert: " << shown(note) << '\n';
        }
        // The files done, which a run ended by a signal (a second Ctrl-C,
        // SIGTERM, SIGHUP, the console closing) tells too, from here on:
        // the abort prints and reports what is in it, under the lock.
        if (!settings_.report.empty() || !single()) {
            setAbortReport([this] { tellAbort(); });
        }
        if (!settings_.report.empty()) {
            // A report that could not be made at the end stops the run first.
            if (const auto problem = reportProblem(settings_.report)) {
                return cannotStart("--report " + settings_.report + ": " + *problem, false);
            }
        }
        if (const auto failed = prepareOutputFolders()) return *failed;
        if (const auto failed = prepareRunFolder()) return *failed;
        convertAll();
        return finish();
    }

  private:
    bool inPlace() const { return settings_.conversion.inPlace; }
    bool dryRun() const { return settings_.conversion.dryRun; }
    bool single() const { return !settings_.output.empty(); }

    std::string outputOf(const Input& input) const { return outputPathOf(settings_, input); }

    // A run that cannot start says why, and in its document and report too
    // (unless the report is what cannot be written).
    int cannotStart(const std::string& why, bool report = true) {
        err_ << "setconvert: " << shown(why) << '\n';
        Json failed = document_.json({}, Stop::NotStarted, "");
        failed["error"] = jsonText(why);
        if (settings_.json) {
            writeJson(out_, failed);
        }
        if (report && !settings_.report.empty()) {
            writeReport(settings_.report, failed, {}, inputs_.unreadable, err_);
        }
        return kFileFailed;
    }

    // Every output folder is made and tried before the first file: a folder
    // that cannot take files fails the run once, not every file in it. A dry
    // run only finds why a folder could not be written.
    std::optional<int> prepareOutputFolders() {
        if (single()) return prepareTheOneOutputsFolder();
        const std::string& outDir = settings_.outDir;
        std::set<std::string> folders;
        if (!inPlace() && !outDir.empty()) folders.insert(outDir);
        if (!settings_.conversion.logFolder.empty()) folders.insert(settings_.conversion.logFolder);
        for (const Input& input : files_) {
            if (input.unusable.empty()) folders.insert(folderOf(outputOf(input)));
        }
        for (const std::string& folder : folders) {
            const std::string shownFolder = folder.empty() ? "." : folder;
            const std::string what =
                folder == settings_.conversion.logFolder ? "log folder " : "output folder ";
            if (dryRun()) {
                if (!folder.empty() && !isFolder(folder) && folder == outDir) {
                    err_ << "setconvert: would create the folder " << shown(outDir) << '\n';
                }
                if (const auto why = whyFolderCannotBeWritten(folder)) {
                    folderProblems_[folder] = *why;
                }
                continue;
            }
            if (!folder.empty() && !isFolder(folder)) {
                std::string why;
                if (!makeFolders(folder, why)) {
                    return cannotStart("cannot create the " + what + shownFolder + ": " + why +
                                       "; nothing converted");
                }
                if (folder == outDir || !settings_.besideInputs.empty()) {
                    err_ << "setconvert: created the folder " << shown(folder) << '\n';
                }
            }
            if (const auto why = whyFolderTakesNoFile(folder)) {
                return cannotStart("cannot write in the " + what + shownFolder + ": " + *why +
                                   "; nothing converted");
            }
        }
        return std::nullopt;
    }

    // IN OUT: the output's folder, made when something is missing there (and
    // said so); in a dry run only why it could not be written.
    std::optional<int> prepareTheOneOutputsFolder() {
        const std::string folder = folderOf(settings_.output);
        if (dryRun()) {
            if (const auto why = whyFolderCannotBeWritten(folder)) {
                folderProblems_[folder] = *why;
            }
        } else if (!folder.empty() && !pathExists(folder)) {
            std::string why;
            if (!makeFolders(folder, why)) {
                return cannotStart("cannot create the folder " + folder + ": " + why);
            }
            err_ << "setconvert: created the folder " << shown(folder) << '\n';
        }
        return std::nullopt;
    }

    // The run's own folder for the working files (none in a dry run), after
    // the folders of runs that are gone have been removed. Side by side the
    // workers convert in folders of their own: this process makes its folder
    // only when it converts a file itself (makeRunFolder).
    std::optional<int> prepareRunFolder() {
        conversion_ = settings_.conversion;
        conversion_.onWaiting = [this](const std::string& line) {
            err_ << "setconvert: " << line << '\n' << std::flush;
        };
        if (dryRun()) {
            return std::nullopt;
        }
        try {
            if (settings_.keepWorkingFiles.empty()) {
                removeAbandonedRunFolders();
            }
            if (sideBySide()) {
                checkRunFolders();
            } else {
                makeRunFolder();
            }
        } catch (const std::exception& e) {
            return cannotStart(e.what());
        }
        return std::nullopt;
    }

    // Throws std::runtime_error naming the folder when it cannot be made.
    void makeRunFolder() {
        working_.emplace(settings_.keepWorkingFiles);
        conversion_.temporaryFolder = working_->path();
    }

    // Converts the files, side by side where the run may, else one by one,
    // until the last, a stop asked for, or a full disk. Either way each file
    // done is told back by fileDone(), in the order of the files.
    void convertAll() {
        const toolkit::VersionChains chains;
        ProgressLine progressLine(settings_.progress && files_.size() > kProgressAbove, err_);
        if (!files_.empty() && !stopRequested()) {
            progressLine.show(1, files_.size(), shown(files_.front().path));
            if (sideBySide()) {
                convertSideBySide(progressLine, chains);
            } else {
                for (const Input& input : files_) {
                    if (!fileDone(convertOne(input, chains), progressLine)) break;
                }
            }
        }
        if (stop_ == Stop::None && stopRequested() && entries_.size() < files_.size()) {
            stop_ = Stop::CtrlC;
        }
        progressLine.clear();
    }

    // A file done, kept already, whatever converted it: its line told, a full
    // disk or a stop asked for noted, the progress line moved on to the next
    // file. False when no more files are to be taken up.
    bool fileDone(const BatchEntry& entry, ProgressLine& progressLine) {
        progressLine.clear();
        tell(entry);
        noteFullDisk(entry);
        if (stop_ == Stop::None && stopRequested()) stop_ = Stop::CtrlC;
        if (stop_ != Stop::None) return false;
        const std::size_t next = entries_.size();
        if (next < files_.size()) {
            progressLine.show(next + 1, files_.size(), shown(files_[next].path));
        }
        return true;
    }

    // One file, held as the file in hand until it is kept: an abort waits
    // for it.
    const BatchEntry& convertOne(const Input& input, const toolkit::VersionChains& chains) {
        const FileInHand inHand;
        keep(convertHere(input, outputOf(input), chains));
        return entries_.back();
    }

    // A file converted in this process; the caller holds it as the file in
    // hand.
    BatchEntry convertHere(const Input& input, const std::string& output,
                           const toolkit::VersionChains& chains) {
        if (!working_ && !dryRun()) {
            try {
                makeRunFolder();
            } catch (const std::exception& e) {
                BatchEntry failed;
                failed.input = input.path;
                failed.output = output;
                failed.reason = e.what();
                return failed;
            }
        }
        const auto problem = folderProblems_.find(folderOf(output));
        BatchEntry entry =
            convertIntoFolder(input, output, chains, conversion_,
                              problem != folderProblems_.end() ? problem->second : "");
        if (working_) {
            working_->clearAfterFile();
        }
        return entry;
    }

    void keep(BatchEntry done) {
        const std::lock_guard<std::mutex> lock(entriesLock_);
        entries_.push_back(std::move(done));
    }

    // A second Ctrl-C, SIGTERM, SIGHUP: the lines of the files done that
    // were not told yet, in their order, and the summary (or the document),
    // whenever the standard output can still be written; then the report.
    // Nothing is told after it.
    void tellAbort() {
        const std::lock_guard<std::mutex> lock(entriesLock_);
        aborted_ = true;
        const Json document = document_.json(entries_, Stop::Aborted, "");
        if (!single() && !outputClosed_) {
            for (std::size_t i = told_; i < entries_.size(); ++i) printLine(entries_[i]);
            if (settings_.json) {
                writeJson(out_, document);
            } else {
                printSummary(
                    out_,
                    SummaryOf{files_.size(), entries_, inputs_.unreadable, Stop::Aborted, "",
                              dryRun(), settings_.quiet || settings_.failuresOnTheirLinesAlone});
            }
            out_.flush();
        }
        err_.flush();
        if (!settings_.report.empty()) {
            writeReport(settings_.report, document, entries_, inputs_.unreadable, err_);
        }
    }

    // Whether the files go to processes of this program that work for the
    // run: with -j 2 or more, for a batch of more than one file that writes.
    bool sideBySide() const {
        return settings_.jobs >= 2 && !dryRun() && !single() &&
               settings_.keepWorkingFiles.empty() && files_.size() >= 2;
    }

    // The files in processes of this program that work for the run, as many
    // at a time as settings_.jobs says; told in their order as each is done.
    void convertSideBySide(ProgressLine& progressLine, const toolkit::VersionChains& chains) {
        std::vector<BatchFile> batch;
        for (const Input& input : files_) batch.push_back({&input, outputOf(input)});
        SideBySide run;
        run.tell = [&](BatchEntry& entry) {
            keep(std::move(entry));
            return fileDone(entries_.back(), progressLine);
        };
        run.convertHere = [&](const BatchFile& file) {
            return convertHere(*file.input, file.output, chains);
        };
        run.keepForAbort = [this](BatchEntry& entry) { keep(std::move(entry)); };
        run.notice = [&](const std::string& line) {
            progressLine.clear();
            err_ << "setconvert: " << line << '\n' << std::flush;
        };
        setconvert::convertInWorkers(settings_.jobs, conversion_, batch, run);
    }

    // A full disk ends the run after the files in hand; the first reason to
    // stop stands.
    void noteFullDisk(const BatchEntry& entry) {
        if (entry.diskFull && stop_ == Stop::None) {
            stop_ = Stop::DiskFull;
            fullDiskFolder_ =
                shownFolderOf(entry.failedFile.empty() ? entry.output : entry.failedFile);
        }
    }

    // The file's line as it is done; a failure also on standard error.
    // Nothing once an abort told the run. A standard output that cannot be
    // written any more (closed by the program that reads it) stops the run.
    void tell(const BatchEntry& entry) {
        const std::lock_guard<std::mutex> lock(entriesLock_);
        if (aborted_) return;
        told_ = entries_.size();
        if (single()) {
            if (!entry.logErrors.empty()) {
                err_ << "setconvert: the log could not be written: "
                     << shown(entry.logErrors.front()) << '\n';
            }
            return;
        }
        printLine(entry);
        if (!outputClosed_ && !out_) {
            // Asked at once, before anything else is written.
            const int error = errno;
            outputClosed_ = true;
            closedByReader_ = standardOutputClosedByReader();
            outputProblem_ = closedByReader_ ? "Broken pipe" : std::strerror(error);
            if (stop_ == Stop::None) stop_ = Stop::OutputClosed;
        }
        if (entry.outcome == Outcome::Failed && !dryRun() && !settings_.quiet &&
            !settings_.failuresOnTheirLinesAlone) {
            err_ << "setconvert: " << shown(entry.input) << ": " << shown(entry.reason) << '\n'
                 << std::flush;
        }
        if (!entry.logErrors.empty()) {
            err_ << "setconvert: " << shown(entry.input)
                 << ": the log could not be written: " << shown(entry.logErrors.front()) << '\n'
                 << std::flush;
        }
    }

    // The line of a file on the standard output (in quiet runs only a
    // failure's), unless the run prints one document instead.
    void printLine(const BatchEntry& entry) {
        if (!settings_.json && !outputClosed_ &&
            (!settings_.quiet || entry.outcome == Outcome::Failed)) {
            out_ << entryLine(entry, dryRun()) << '\n' << std::flush;
        }
    }

    // IN OUT: the result text of the call, or its line, or its failure.
    int finishTheOne() {
        if (entries_.empty()) {
            return stop_ == Stop::CtrlC ? kStoppedByCtrlC : kFileFailed;
        }
        const BatchEntry& entry = entries_.front();
        if (dryRun() || entry.outcome == Outcome::Kept) {
            out_ << entryLine(entry, dryRun()) << '\n';
            return entry.outcome == Outcome::Failed ? kFileFailed : kSuccess;
        }
        if (entry.outcome == Outcome::Failed) {
            err_ << "setconvert: " << shown(entry.input) << ": " << shown(entry.reason) << '\n';
            return kFileFailed;
        }
        out_ << shownResultText(entry) << '\n';
        return kSuccess;
    }

    // The summary (or the JSON document) and the report; the exit status.
    // Held as a file is: an abort that comes now waits until they are done
    // and on their way (an abort ends the program without flushing).
    int finish() {
        const FileInHand inHand;
        setAbortReport({});
        const int status = single() ? finishTheOne() : finishTheBatch();
        out_.flush();
        err_.flush();
        return status;
    }

    int finishTheBatch() {
        std::size_t failed = 0;
        for (const BatchEntry& entry : entries_) {
            failed += entry.outcome == Outcome::Failed ? 1 : 0;
        }
        const Json result = document_.json(entries_, stop_, fullDiskFolder_);
        if (outputClosed_) {
            err_ << "setconvert: the standard output cannot be written (" << outputProblem_
                 << "): stopped, " << files_.size() - entries_.size() << " not started\n";
        } else if (settings_.json) {
            writeJson(out_, result);
        } else {
            printSummary(
                out_, SummaryOf{files_.size(), entries_, inputs_.unreadable, stop_, fullDiskFolder_,
                                dryRun(), settings_.quiet || settings_.failuresOnTheirLinesAlone});
        }
        bool reported = true;
        if (!settings_.report.empty()) {
            reported = writeReport(settings_.report, result, entries_, inputs_.unreadable, err_);
        }
        if (stop_ == Stop::CtrlC) {
            return kStoppedByCtrlC;
        }
        if (stop_ == Stop::OutputClosed) {
            return closedByReader_ ? kStandardOutputClosed : kFileFailed;
        }
        return failed == 0 && inputs_.unreadable.empty() && stop_ == Stop::None && reported
                   ? kSuccess
                   : kFileFailed;
    }

    const BatchSettings& settings_;
    const InputList& inputs_;
    const std::vector<Input>& files_;
    std::ostream& out_;
    std::ostream& err_;
    const RunDocument document_;
    std::map<std::string, std::string> folderProblems_;  // dry run: why a folder takes no file
    ConversionSettings conversion_;
    std::optional<RunFolder> working_;
    Stop stop_ = Stop::None;
    std::string fullDiskFolder_;
    std::mutex entriesLock_;
    std::vector<BatchEntry> entries_;
    std::size_t told_ = 0;         // the files whose lines were told
    bool aborted_ = false;         // an abort told the run: nothing more is told
    bool outputClosed_ = false;    // the standard output could not be written
    bool closedByReader_ = false;  // because the program reading it closed it
    std::string outputProblem_;    // why, in words
    // Forgets the abort's report however the run returns, before the files
    // done that it reads go.
    struct AbortReportForgotten {
        ~AbortReportForgotten() { setAbortReport({}); }
    } forgotten_;
};

}  // namespace

int runBatch(const BatchSettings& settings, const InputList& inputs, std::ostream& out,
             std::ostream& err) {
    BatchRun run(settings, inputs, out, err);
    return run.run();
}

}  // namespace orvane::setconvert
