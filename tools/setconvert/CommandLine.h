#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::setconvert {

enum class Mode { Help, Version, Convert, Inspect, Explain, Compare, Batch };

// What the command line asks for.
struct Options {
    Mode mode = Mode::Help;
    bool json = false;
    bool summary = false;            // Inspect: counts by version instead of each file
    std::string in;                  // Convert; Compare: A
    std::string out;                 // Convert; Compare: B
    std::string outDir;              // Batch
    std::vector<std::string> files;  // Inspect, Explain, Batch: files, folders, patterns on Windows
    std::string filesFrom;           // Inspect and Batch: a file of paths, "-" standard input
    bool nullSeparated = false;      // filesFrom: its paths end in NUL bytes, not line ends
    bool recursive = false;          // folders: their subfolders too
    bool noClobber = false;          // Convert and Batch: keep existing outputs
    bool force = false;              // Convert and Batch: replace another device's file too
    bool dryRun = false;             // Convert and Batch: write nothing, say what would happen
    bool quiet = false;              // Batch: failures and the summary only
    std::string keepWorkingFiles;    // Convert and Batch: the working files go here and stay
    std::string logFolder;           // Convert and Batch: the library's log goes here
    bool inPlace = false;            // Batch: convert the files where they are, keep backups
    std::string report;              // Batch: the per-file outcomes go to this file at the end
    unsigned jobs = 0;               // Batch: files converted at a time; 0: one per core
};

// The most files that --jobs converts at a time.
inline constexpr unsigned kMostJobs = 256;

// A command line that asks for nothing the tool can do; what() is the one-line
// message, without the program's name.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments after the program's name. "--" ends the options; an
// option's value may follow it or be joined with "=" (--out-dir=DIR). Throws
// UsageError for an unknown option, a missing or extra argument, or options
// that do not go together.
Options parseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string helpText();

}  // namespace orvane::setconvert
