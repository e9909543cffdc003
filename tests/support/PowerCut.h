#pragma once

// The states that a power cut could leave on the disk after a traced run
// (tests/faults/OperationTraceShim.c), built by replaying what the run did to
// the files below one folder. The model is POSIX's weak promise: an
// operation is sure to be on the disk only once a later fsync covers it (a
// file's writes by an fsync of the file, a name made, moved or removed in a
// folder by an fsync of that folder); any of the others may be lost, in any
// combination. A kill is the case in which none is lost.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SettingsFileFixture.h"

namespace orvane::test {

// One line of the trace.
struct TracedOperation {
    enum class Kind { Create, Mkdir, Write, Truncate, Rename, Link, Unlink, Fsync, Stdout };
    Kind kind = Kind::Fsync;
    unsigned long folder = 0;    // Create, Mkdir, Link, Unlink; Rename: where from
    std::string name;            // in `folder`
    unsigned long toFolder = 0;  // Rename
    std::string toName;
    unsigned long file = 0;    // the file or folder the operation is about
    std::uint64_t offset = 0;  // Write; Truncate: the new size
    ByteVector bytes;          // Write; Stdout: what was printed
};

// The operations of the trace at `path`, in the order they were made.
std::vector<TracedOperation> readOperationTrace(const std::string& path);

// A program run with the trace shim `preload` loaded.
struct TracedRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
    std::vector<TracedOperation> operations;
};

// Runs `program` with `arguments` and `variables` added to its environment,
// the shim loaded; its output, errors and trace go to files in `folder`.
TracedRun runTraced(const std::string& preload, const std::string& program,
                    const std::vector<std::string>& arguments,
                    const std::vector<std::pair<std::string, std::string>>& variables,
                    const std::string& folder);

// The files and folders below one folder: folders as their names with the
// inodes they lead to, files as their bytes.
class FileSystemModel {
  public:
    // The tree below `root` as it stands now, before the traced run. Files
    // named `ignored` (the log, which is never flushed) are left out, and so
    // is what the run does to them.
    static FileSystemModel snapshot(const std::string& root, const std::set<std::string>& ignored);

    // Whether the operation concerns the tree (a file or folder in it).
    bool concerns(const TracedOperation& operation) const;
    void apply(const TracedOperation& operation);

    // The bytes of the file at `relative` (names joined with '/'); nullopt
    // when no file stands there.
    std::optional<ByteVector> file(const std::string& relative) const;
    // The names in the folder at `relative` ("" for the root).
    std::set<std::string> names(const std::string& relative) const;

    // Makes the tree in the empty folder `folder`, as it stands in the model.
    void writeTo(const std::string& folder) const;

  private:
    std::optional<unsigned long> find(const std::string& relative) const;

    unsigned long root_ = 0;
    std::set<std::string> ignored_;
    std::set<unsigned long> ignoredFiles_;
    std::map<unsigned long, std::map<std::string, unsigned long>> folders_;
    std::map<unsigned long, ByteVector> files_;
};

// Calls `check` for every state that a power cut could leave: after every
// prefix of `operations`, with the operations of the prefix that no later
// fsync in it covers kept or lost in every combination (up to 2^`capBits` of
// them; a prefix with more is tried with that many chosen at random, and with
// all kept and all lost). `printed` is what the run had printed by then;
// `whole` is true for the states after the last operation, when the run is
// over. Returns how many states were checked.
using CrashStateCheck =
    std::function<void(const FileSystemModel& state, const std::string& printed, bool whole)>;
std::size_t forEachCrashState(const FileSystemModel& start,
                              const std::vector<TracedOperation>& operations, unsigned capBits,
                              const CrashStateCheck& check);

// The same for a kill: after every prefix, with nothing lost.
std::size_t forEachKillState(const FileSystemModel& start,
                             const std::vector<TracedOperation>& operations,
                             const CrashStateCheck& check);

}  // namespace orvane::test
