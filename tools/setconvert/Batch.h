#pragma once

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
    bool outputExisted = false;
};

// How to convert.
struct ConversionSettings {
    bool noClobber = false;  // keep an output that exists
    bool dryRun = false;     // write nothing, find what would happen
};

// Converts `input` to `output` through the library's export, or in a dry run
// finds what that would do. A refused file's reason is the diagnosis that
// inspect shows, with the library's own text beside it.
BatchEntry convertFile(const Input& input, const std::string& output,
                       const toolkit::VersionChains& chains, const ConversionSettings& settings);

// The line that reports `entry`.
std::string entryLine(const BatchEntry& entry, bool dryRun);

// Inputs whose outputs would have the same path below the output folder
// (compared as Windows compares names, without regard to case, there): each
// group in the order given, or nullopt when every one is different.
std::optional<std::vector<std::string>> sameOutputNames(const std::vector<Input>& inputs);

// What a batch prints and how.
struct BatchSettings {
    std::string outDir;
    ConversionSettings conversion;
    bool json = false;
    bool quiet = false;     // failures and the summary only
    bool progress = false;  // a progress line on `err` (a terminal) for more than a few files
    std::string keepWorkingFiles;
};

// Converts every input into `outDir` (made when missing), going on past a
// file that fails, and stops after the file in hand when a stop is asked for
// (StopRequest.h). Prints each file's line on `out` as it is done, failures
// also on `err`, then a summary (or, with json, one document at the end).
// Returns 0 when no file failed, 1 otherwise, 2 when `outDir` is no folder or
// two inputs would share an output (nothing is converted then), 130 when
// stopped.
int runBatch(const BatchSettings& settings, const InputList& inputs, std::ostream& out,
             std::ostream& err);

}  // namespace orvane::setconvert
