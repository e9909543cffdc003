#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Batch.h"
#include "FileConversion.h"
#include "Inputs.h"
#include "JsonText.h"

namespace orvane::setconvert {

// Why the batch stopped before its last file: a first Ctrl-C, a full disk,
// a signal that ended the program (a second Ctrl-C, SIGTERM, SIGHUP), a run
// that could not start, or a standard output that cannot be written any
// more (the program reading it closed it).
enum class Stop { None, CtrlC, DiskFull, Aborted, NotStarted, OutputClosed };

// The document of a run (what --json prints and --report keeps) from the
// files done so far.
struct RunDocument {
    const BatchSettings& settings;
    const std::vector<Input>& files;
    const std::vector<UnreadablePlace>& unreadable;

    Json json(const std::vector<BatchEntry>& entries, Stop stop,
              const std::string& fullDiskFolder) const;
};

// What the summary of a run tells.
struct SummaryOf {
    std::size_t files = 0;
    const std::vector<BatchEntry>& entries;  // the files done
    const std::vector<UnreadablePlace>& unreadable;
    Stop stop = Stop::None;
    std::string fullDiskFolder;  // Stop::DiskFull: where
    bool dryRun = false;
    bool quiet = false;  // without the list of the files that failed
};

// Prints the summary of a batch: "N files: ... converted, ...", how it
// stopped, and the files that failed and the places that could not be read.
void printSummary(std::ostream& out, const SummaryOf& run);

// Writes the report file (`--report`): a workbook (XlsxReport.h) when `path`
// ends in .xlsx, CSV (CR LF, fields quoted where they hold a comma, a quote or
// a line end) when it ends in .csv, else the JSON document; the workbook and
// the CSV have the same columns and rows. It is written as an output is: under a name of its own,
// put on the disk, then moved over the old report, so that `path` holds the old report or the whole
// new one whenever the run ends. False, said on `err`, when it cannot be written.
// Why the report `path` could not be written whatever the run does: a
// workbook without the library that writes it. nullopt when it can.
std::optional<std::string> reportProblem(const std::string& path);

bool writeReport(const std::string& path, const Json& document,
                 const std::vector<BatchEntry>& entries,
                 const std::vector<UnreadablePlace>& unreadable, std::ostream& err);

}  // namespace orvane::setconvert
