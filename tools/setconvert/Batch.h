#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CoreForTools.h"
#include "Inputs.h"

namespace orvane::setconvert {

enum class Outcome { Converted, AlreadyNewest, NoStep, Kept, Failed };

// One file of a conversion and what became of it (or, in a dry run, would).
struct BatchEntry {
    std::string input;
    std::string output;
    Outcome outcome = Outcome::Failed;
    std::string foundVersion;  // the input's version, when it was read
    std::string version;       // the output's version
    std::string deviceName;
    std::string deviceId;
    std::string reason;      // Failed: why
    std::string resultText;  // Converted, AlreadyNewest, NoStep: the library's five lines
    std::string backup;      // in place: where the original was kept
    bool outputExisted = false;
    bool diskFull = false;               // a file or the log was lost to a full disk
    std::string failedFile;              // Failed: the file that could not be written
    std::vector<std::string> logErrors;  // records the log could not write
};

// How to convert.
struct ConversionSettings {
    bool noClobber = false;       // keep an output that exists
    bool dryRun = false;          // write nothing, find what would happen
    bool inPlace = false;         // each file is its own output, its original kept as a backup
    std::string temporaryFolder;  // where the working files go; empty: the system's
    // Told at once when a conversion waits for its working folder, which
    // another conversion holds (the line that says so).
    std::function<void(const std::string&)> onWaiting;
};

// The suffix of the backup of a file converted in place: tank.set.bak.
inline constexpr const char* kBackupSuffix = ".bak";

// Converts `input` to `output` with the core's conversion call, or in a dry
// run finds what that would do, including an output that could not be
// written (`folderProblem`: why nothing can be written in its folder). A
// refused file's reason is the diagnosis that inspect shows, with the
// library's own text beside it.
BatchEntry convertFile(const Input& input, const std::string& output,
                       const toolkit::VersionChains& chains, const ConversionSettings& settings,
                       const std::string& folderProblem = "");

// The line that reports `entry`, its texts shown with control characters
// escaped.
std::string entryLine(const BatchEntry& entry, bool dryRun);

// Inputs whose outputs would have the same path below the output folder
// (compared as Windows compares names, without regard to case, there): each
// group in the order given, or nullopt when every one is different.
std::optional<std::vector<std::string>> sameOutputNames(const std::vector<Input>& inputs);

// What a batch prints and how.
struct BatchSettings {
    std::string outDir;  // empty: in place
    ConversionSettings conversion;
    bool json = false;
    bool quiet = false;     // failures and the summary only
    bool progress = false;  // a progress line on `err` (a terminal) for more than a few files
    std::string keepWorkingFiles;
    std::string report;  // a file for the per-file outcomes: CSV when it ends in .csv, else JSON
};

// Converts every input into `outDir` (made when missing), or in place, going
// on past a file that fails, and stops after the file in hand when a stop is
// asked for (StopRequest.h) or when a disk is full. Before the first file an
// output that is its own input, or an output folder that cannot be written,
// stops the run. Prints each file's line on `out` as it is done, failures
// also on `err`, then a summary (or, with json, one document at the end).
// Returns 0 when no file failed and every folder could be read, 1 otherwise
// (also when an output folder cannot be written), 2 when `outDir` is no
// folder, an output would be its own input or two inputs would share an
// output (nothing is converted then), 130 when stopped.
int runBatch(const BatchSettings& settings, const InputList& inputs, std::ostream& out,
             std::ostream& err);

}  // namespace orvane::setconvert
