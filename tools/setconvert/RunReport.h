#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Batch.h"
#include "FileConversion.h"
#include "Inputs.h"
#include "JsonText.h"

namespace orvane::setconvert {

// Why the batch stopped before its last file: a first Ctrl-C, a full disk,
// a signal that ended the program (a second Ctrl-C, SIGTERM, SIGHUP), or a
// run that could not start.
enum class Stop { None, CtrlC, DiskFull, Aborted, NotStarted };

// The document of a run (what --json prints and --report keeps) from the
// files done so far.
struct RunDocument {
    const BatchSettings& settings;
    const std::vector<Input>& files;
    const std::vector<UnreadablePlace>& unreadable;

    Json json(const std::vector<BatchEntry>& entries, Stop stop,
              const std::string& fullDiskFolder) const;
};

// Writes the report file (`--report`): the JSON document, or CSV (CR LF,
// fields quoted where they hold a comma, a quote or a line end) when `path`
// ends in .csv. It is written as an output is: under a name of its own, put
// on the disk, then moved over the old report, so that `path` holds the old
// report or the whole new one whenever the run ends. False, said on `err`,
// when it cannot be written.
bool writeReport(const std::string& path, const Json& document,
                 const std::vector<BatchEntry>& entries,
                 const std::vector<UnreadablePlace>& unreadable, std::ostream& err);

}  // namespace orvane::setconvert
