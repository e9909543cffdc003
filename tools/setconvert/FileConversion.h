#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CoreForTools.h"
#include "Inputs.h"
#include "platform/FileSystem.h"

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
    bool force = false;           // replace an output that holds another device's settings
    bool dryRun = false;          // write nothing, find what would happen
    bool inPlace = false;         // each file is its own output, its original kept as a backup
    std::string temporaryFolder;  // where the working files go; empty: the system's
    std::string logFolder;        // where the library's log goes; empty: the output's folder
    // Files dropped onto the program: advice is given in the terms of a drop,
    // which passes no option.
    bool dropped = false;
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
// library's own text beside it. An output that holds the settings file of
// another device (another device name or ID in its header) fails the file
// and is kept, unless `force`: it is somebody's original, not an earlier
// conversion of this file.
BatchEntry convertInput(const Input& input, const std::string& output,
                        const toolkit::VersionChains& chains, const ConversionSettings& settings,
                        const std::string& folderProblem = "");

// convertInput() into a folder that is made first when missing (with -r an
// output may lie in a subfolder of the output folder, made and put on the
// disk before the file is converted into it); a folder that cannot be made
// fails the file. A dry run makes nothing.
BatchEntry convertIntoFolder(const Input& input, const std::string& output,
                             const toolkit::VersionChains& chains,
                             const ConversionSettings& settings,
                             const std::string& folderProblem = "");

// What stood at a file's output and, in place, at its backup before its
// conversion began: what a conversion that was cut off left is told by it.
struct BeforeConversion {
    std::optional<FileIdentity> output;
    std::optional<FileIdentity> backup;
};
BeforeConversion beforeConversion(const Input& input, const std::string& output,
                                  const ConversionSettings& settings);

// The entry of a file whose conversion ended before it said what became of
// the file (the process that converted it was killed), from what it left:
// converted when its output took the place of what stood there before (the
// output's move was made; in place with the backup beside it); otherwise
// failed for `why` with the original as it was, and a backup that this
// conversion made of an original that stayed is removed. Either way the new
// files that it was writing beside the output and the backup go.
BatchEntry entryOfCutOffConversion(const Input& input, const std::string& output,
                                   const ConversionSettings& settings,
                                   const BeforeConversion& before, const std::string& why,
                                   const toolkit::VersionChains& chains);

}  // namespace orvane::setconvert
