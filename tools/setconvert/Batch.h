#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::setconvert {

enum class Outcome { Converted, AlreadyNewest, NoStep, Failed };

// One file of a batch and what became of it.
struct BatchEntry {
    std::string input;
    std::string output;
    Outcome outcome = Outcome::Failed;
    std::string foundVersion;  // from the result text, when the library read the file
    std::string version;       // the output's version
    std::string deviceName;
    std::string deviceId;
    std::string reason;  // Failed: why
};

// Inputs that share a file name (compared without regard to case on Windows,
// whose file names ignore it): each group in the order given, or nullopt when
// every name is different.
std::optional<std::vector<std::string>> sameFileNames(const std::vector<std::string>& files);

// Converts every file into `outDir` under its own name through the library's
// export and goes on past a file that fails. Prints a line per file and a
// summary (or one JSON document) on `out`. With `progress`, and more than a few
// files, shows a progress line on `err` while it works. Returns 0 when no file
// failed, 1 otherwise, 2 when the folder does not exist or two inputs share a
// name (nothing is converted then).
int runBatch(const std::string& outDir, const std::vector<std::string>& files, bool json,
             bool progress, std::ostream& out, std::ostream& err);

}  // namespace orvane::setconvert
