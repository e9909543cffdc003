/*
 * Replays a traced run against an in-memory copy of a folder to produce the disk states that an
 * interruption could leave. The run's text trace is parsed into operations, and a snapshot
 * supplies the starting tree, with names leading to inode numbers and those to bytes. The replay
 * drops operations that do not touch the tree, finds the fsync that makes each of the others
 * certain, and builds a separate model for each choice of losses to hand to the caller's check.
 * The snapshot must be taken before the run, because the trace holds only changes.
 */
#include "PowerCut.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "ChildProcess.h"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// Takes two digits at a time, so "4a6f" gives the bytes 0x4a and 0x6f. A single digit left at the
// end is ignored, and an empty text gives no bytes.
ByteVector fromHex(const std::string& hex) {
    ByteVector bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Names are in hex in the trace because its fields are split at white space: a plain name with a
// space in it would break into two fields.
std::string nameFromHex(const std::string& hex) {
    const ByteVector bytes = fromHex(hex);
    return std::string(bytes.begin(), bytes.end());
}

// lstat gives the inode of a symbolic link itself, not of its target, so a link is never taken for
// the file it leads to.
unsigned long inodeOf(const fs::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        throw std::runtime_error("cannot stat " + path.string());
    }
    return static_cast<unsigned long>(status.st_ino);
}

}  // namespace

// Each line is a verb followed by the fields of that verb in a fixed order. A write or stdout line
// without a hex field gives an operation with no bytes, while an unknown verb, and so also an
// empty line, throws.
std::vector<TracedOperation> readOperationTrace(const std::string& path) {
    using Kind = TracedOperation::Kind;
    std::vector<TracedOperation> operations;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string verb;
        fields >> verb;
        TracedOperation op;
        std::string name;
        std::string toName;
        std::string hex;
        if (verb == "create" || verb == "mkdir" || verb == "link" || verb == "unlink") {
            op.kind = verb == "create"  ? Kind::Create
                      : verb == "mkdir" ? Kind::Mkdir
                      : verb == "link"  ? Kind::Link
                                        : Kind::Unlink;
            fields >> op.folder >> name >> op.file;
            op.name = nameFromHex(name);
        } else if (verb == "write") {
            op.kind = Kind::Write;
            fields >> op.file >> op.offset >> hex;
            op.bytes = fromHex(hex);
        } else if (verb == "truncate") {
            op.kind = Kind::Truncate;
            fields >> op.file >> op.offset;
        } else if (verb == "rename") {
            op.kind = Kind::Rename;
            fields >> op.folder >> name >> op.toFolder >> toName >> op.file;
            op.name = nameFromHex(name);
            op.toName = nameFromHex(toName);
        } else if (verb == "fsync") {
            op.kind = Kind::Fsync;
            fields >> op.file;
        } else if (verb == "stdout") {
            op.kind = Kind::Stdout;
            fields >> hex;
            op.bytes = fromHex(hex);
        } else {
            throw std::runtime_error("unknown line in the trace: " + line);
        }
        operations.push_back(std::move(op));
    }
    return operations;
}

TracedRun runTraced(const std::string& preload, const std::string& program,
                    const std::vector<std::string>& arguments,
                    const std::vector<std::pair<std::string, std::string>>& variables,
                    const std::string& folder) {
    const std::string trace = folder + "/operations.txt";
    const std::string outPath = folder + "/traced.out";
    const std::string errPath = folder + "/traced.err";
    // A trace left in the folder by an earlier run must not be read as the trace of this one.
    fs::remove(trace);
    std::vector<std::pair<std::string, std::string>> traced = variables;
    traced.emplace_back("ORVANE_OPS_TRACE", trace);
    traced.emplace_back("LD_PRELOAD", preload);
    ChildSetup setup;
    setup.stdoutPath = outPath;
    setup.stderrPath = errPath;
    setup.variables = traced;
    ChildProcess child(program, arguments, setup);
    // The output files and the trace are read only after this wait, since the child is still
    // adding to them while it runs.
    const int status = child.waitAtMost(std::chrono::hours(1));
    TracedRun run;
    run.status = status;
    const ByteVector out = readBytes(outPath);
    const ByteVector err = readBytes(errPath);
    run.out.assign(out.begin(), out.end());
    run.err.assign(err.begin(), err.end());
    run.operations = readOperationTrace(trace);
    return run;
}

FileSystemModel FileSystemModel::snapshot(const std::string& root,
                                          const std::set<std::string>& ignored) {
    FileSystemModel model;
    model.ignored_ = ignored;
    model.root_ = inodeOf(root);
    // Indexing the map creates the entry, so even an empty folder counts as a known folder. The
    // same is done for subfolders below.
    model.folders_[model.root_];
    std::vector<fs::path> pending{root};
    while (!pending.empty()) {
        const fs::path folder = pending.back();
        pending.pop_back();
        // This reference stays valid while the loop adds other folders to the map, because
        // inserting into a std::map moves no element.
        auto& entries = model.folders_[inodeOf(folder)];
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const unsigned long inode = inodeOf(entry.path());
            // An ignored folder is skipped with all that it holds, as it is never put on the
            // pending list. The inode is kept because an unlink is matched by inode.
            if (ignored.count(name) != 0) {
                model.ignoredFiles_.insert(inode);
                continue;
            }
            entries[name] = inode;
            // A symbolic link to a folder is not followed, which also keeps a link to a parent
            // from looping forever. The link's name stays in the tree, but without bytes.
            if (entry.is_directory() && !entry.is_symlink()) {
                model.folders_[inode];
                pending.push_back(entry.path());
            } else if (entry.is_regular_file()) {
                model.files_[inode] = readBytes(entry.path().string());
            }
        }
    }
    return model;
}

// The answer depends on the tree at that moment: a write counts only if its file is already known.
// Operations must therefore be asked about and applied in order, or those on files made during the
// run would be missed. A create under an ignored name is not applied, so later writes to that file
// do not count either.
bool FileSystemModel::concerns(const TracedOperation& op) const {
    using Kind = TracedOperation::Kind;
    switch (op.kind) {
        case Kind::Create:
        case Kind::Mkdir:
        case Kind::Link:
            return folders_.count(op.folder) != 0 && ignored_.count(op.name) == 0;
        case Kind::Unlink:
            return folders_.count(op.folder) != 0 && ignoredFiles_.count(op.file) == 0;
        case Kind::Write:
        case Kind::Truncate:
            return files_.count(op.file) != 0;
        case Kind::Rename:
            // One end in the tree is enough, since a move out removes a name and a move in adds
            // one.
            return folders_.count(op.folder) != 0 || folders_.count(op.toFolder) != 0;
        case Kind::Fsync:
            return folders_.count(op.file) != 0 || files_.count(op.file) != 0;
        case Kind::Stdout:
            return false;
    }
    return false;
}

// Must also work when earlier operations were lost. If a create is lost but its write is kept, the
// bytes are stored under an inode that no name leads to, so the file cannot be found from the
// root. If the create is kept and the write lost, the file is there but empty.
void FileSystemModel::apply(const TracedOperation& op) {
    using Kind = TracedOperation::Kind;
    switch (op.kind) {
        case Kind::Create:
            folders_[op.folder][op.name] = op.file;
            files_[op.file].clear();
            break;
        case Kind::Mkdir:
            folders_[op.folder][op.name] = op.file;
            folders_[op.file].clear();
            break;
        case Kind::Link:
            // Both names lead to one inode and so share its bytes: a write through either shows
            // under both.
            folders_[op.folder][op.name] = op.file;
            break;
        case Kind::Unlink: {
            folders_[op.folder].erase(op.name);
            // A file that no name leads to any more is no longer the tree's:
            // its inode may come back as a file elsewhere.
            bool named = false;
            for (const auto& [folder, entries] : folders_) {
                for (const auto& [name, inode] : entries) named = named || inode == op.file;
            }
            if (!named) files_.erase(op.file);
            break;
        }
        case Kind::Write: {
            ByteVector& bytes = files_[op.file];
            const std::size_t end = static_cast<std::size_t>(op.offset) + op.bytes.size();
            // A gap before the offset is filled with zeros, as when an earlier write was lost.
            // Writing 3 bytes at offset 4 into a file of 2 bytes gives 7 bytes, of which those at
            // 2 and 3 are zero.
            if (bytes.size() < end) bytes.resize(end, 0);
            std::copy(op.bytes.begin(), op.bytes.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(op.offset));
            break;
        }
        case Kind::Truncate:
            files_[op.file].resize(static_cast<std::size_t>(op.offset), 0);
            break;
        case Kind::Rename: {
            // The folders are looked up with find, as indexing would add a folder outside the tree
            // to the model and make its later operations count. The inode comes from the
            // operation, so the move works even if the create of the old name was lost.
            const auto from = folders_.find(op.folder);
            if (from != folders_.end()) from->second.erase(op.name);
            const auto to = folders_.find(op.toFolder);
            if (to != folders_.end()) to->second[op.toName] = op.file;
            break;
        }
        case Kind::Fsync:
        case Kind::Stdout:
            break;
    }
}

// Walks from the root one name at a time. Empty names are skipped, so "" gives the root itself and
// "a//b" the same as "a/b".
std::optional<unsigned long> FileSystemModel::find(const std::string& relative) const {
    unsigned long at = root_;
    std::istringstream names(relative);
    for (std::string name; std::getline(names, name, '/');) {
        if (name.empty()) continue;
        const auto folder = folders_.find(at);
        if (folder == folders_.end()) return std::nullopt;
        const auto entry = folder->second.find(name);
        if (entry == folder->second.end()) return std::nullopt;
        at = entry->second;
    }
    return at;
}

std::optional<ByteVector> FileSystemModel::file(const std::string& relative) const {
    const std::optional<unsigned long> inode = find(relative);
    // A folder gives nullopt here, and a symbolic link does below, as no bytes are stored for it.
    if (!inode || folders_.count(*inode) != 0) return std::nullopt;
    const auto file = files_.find(*inode);
    return file != files_.end() ? std::optional<ByteVector>(file->second) : std::nullopt;
}

std::set<std::string> FileSystemModel::names(const std::string& relative) const {
    std::set<std::string> found;
    const std::optional<unsigned long> inode = find(relative);
    if (!inode) return found;
    const auto folder = folders_.find(*inode);
    if (folder == folders_.end()) return found;
    for (const auto& [name, file] : folder->second) found.insert(name);
    return found;
}

void FileSystemModel::writeTo(const std::string& folder) const {
    std::vector<std::pair<unsigned long, std::string>> pending{{root_, folder}};
    while (!pending.empty()) {
        // The pair is copied, not referenced, because pop_back destroys the element.
        const auto [inode, path] = pending.back();
        pending.pop_back();
        const auto entries = folders_.find(inode);
        if (entries == folders_.end()) continue;
        for (const auto& [name, child] : entries->second) {
            const std::string at = path + "/" + name;
            if (folders_.count(child) != 0) {
                fs::create_directory(at);
                pending.emplace_back(child, at);
            } else if (const auto bytes = files_.find(child); bytes != files_.end()) {
                // A file with two names is written out as two separate files.
                writeBytes(at, bytes->second);
            }
        }
    }
}

namespace {

// Works in three passes: give each file made a number of its own, mark the operations that touch
// the tree and when each becomes certain, then rebuild the tree for each prefix and choice of
// losses.
std::size_t replayStates(const FileSystemModel& start,
                         const std::vector<TracedOperation>& operations, unsigned capBits,
                         bool killsOnly, const CrashStateCheck& check) {
    using Kind = TracedOperation::Kind;
    const std::size_t n = operations.size();
    // The system gives a freed inode number to the next new file: each file
    // or folder made gets a number of its own, so that the operations on a
    // working file never count as those of a file of the tree that had its
    // number before.
    std::vector<TracedOperation> ops = operations;
    {
        std::map<unsigned long, unsigned long> current;
        // The new numbers start at 2^62, far above usual inode numbers, to keep them apart from
        // those of the snapshot.
        unsigned long nextId = 1ul << 62;
        auto idOf = [&current](unsigned long inode) {
            const auto found = current.find(inode);
            return found != current.end() ? found->second : inode;
        };
        // If inode 70 is created, unlinked and created again, the first file gets 2^62 and the
        // second 2^62 + 1, and a write to 70 goes to whichever is current. An inode not made
        // during the run keeps its number and so still matches the snapshot.
        for (TracedOperation& op : ops) {
            op.folder = idOf(op.folder);
            op.toFolder = idOf(op.toFolder);
            if (op.kind == Kind::Create || op.kind == Kind::Mkdir) {
                current[op.file] = nextId;
                op.file = nextId++;
            } else {
                op.file = idOf(op.file);
            }
        }
    }
    // Which operations concern the tree, found by replaying them all.
    std::vector<bool> relevant(n, false);
    {
        FileSystemModel live = start;
        for (std::size_t i = 0; i < n; ++i) {
            if (live.concerns(ops[i])) {
                relevant[i] = true;
                live.apply(ops[i]);
            }
        }
    }
    // For each relevant operation, the first fsync after it that covers it.
    auto syncs = [&](std::size_t j, unsigned long inode) {
        return ops[j].kind == Kind::Fsync && ops[j].file == inode;
    };
    // Holds the index of the covering fsync, or n if there is none. The value n + 1 stays on
    // operations that are not tracked.
    std::vector<std::size_t> coveredAt(n, n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const TracedOperation& op = ops[i];
        if (!relevant[i] || op.kind == Kind::Fsync) continue;
        std::vector<unsigned long> needed;
        if (op.kind == Kind::Write || op.kind == Kind::Truncate) {
            needed = {op.file};
        } else if (op.kind == Kind::Rename) {
            needed = {op.folder};
            // A move between folders is certain only when both are flushed, so the later fsync
            // counts. With the rename at 3 and the fsyncs at 5 and 8, coveredAt is 8.
            if (op.toFolder != op.folder) needed.push_back(op.toFolder);
        } else {
            needed = {op.folder};
        }
        std::size_t covered = 0;
        for (const unsigned long inode : needed) {
            std::size_t j = i + 1;
            while (j < n && !syncs(j, inode)) ++j;
            covered = std::max(covered, j);
        }
        coveredAt[i] = covered;
    }

    // The fixed seed makes a run repeat the same random choices, so a failing state comes up
    // again.
    std::mt19937 random(12345);
    std::size_t states = 0;
    std::string printed;
    for (std::size_t k = 0; k <= n; ++k) {
        if (k > 0) {
            const TracedOperation& last = ops[k - 1];
            // Printing leaves the tree alone but changes what the check is told, so this prefix is
            // not skipped. The last prefix is not skipped either, so the finished run is checked
            // in each case.
            if (last.kind == Kind::Stdout) {
                printed.append(last.bytes.begin(), last.bytes.end());
            } else if (!relevant[k - 1] && k != n) {
                continue;  // nothing of the tree changed
            }
        }
        std::vector<std::size_t> uncovered;
        for (std::size_t i = 0; i < k; ++i) {
            // Prefix k holds operations 0 to k - 1, so an fsync at index 8 is in it only from k =
            // 9 on. A value of n is at least k for every prefix, which keeps an operation without
            // an fsync open to loss to the end.
            if (relevant[i] && ops[i].kind != Kind::Fsync && coveredAt[i] >= k) {
                uncovered.push_back(i);
            }
        }
        std::vector<std::vector<bool>> losses;
        if (killsOnly) {
            losses.push_back(std::vector<bool>(uncovered.size(), false));
        } else if (uncovered.size() <= capBits) {
            // Each bit of the mask stands for one uncovered operation, and a set bit loses it.
            // Three of them give 8 masks, and mask 5 loses the first and the third. With none
            // uncovered, mask 0 alone remains and gives one state.
            for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << uncovered.size()); ++mask) {
                std::vector<bool> lost(uncovered.size());
                for (std::size_t b = 0; b < uncovered.size(); ++b) lost[b] = (mask >> b) & 1u;
                losses.push_back(lost);
            }
        } else {
            losses.push_back(std::vector<bool>(uncovered.size(), false));
            losses.push_back(std::vector<bool>(uncovered.size(), true));
            std::bernoulli_distribution coin(0.5);
            // With capBits 10 and 11 uncovered operations this makes 1024 random choices, and 1026
            // states with the two fixed ones. Choices may repeat.
            for (std::uint64_t i = 0; i < (std::uint64_t{1} << capBits); ++i) {
                std::vector<bool> lost(uncovered.size());
                for (std::size_t b = 0; b < uncovered.size(); ++b) lost[b] = coin(random);
                losses.push_back(lost);
            }
        }
        for (const std::vector<bool>& lost : losses) {
            // Each state starts again from the snapshot, since an applied operation cannot be
            // undone. As uncovered is in ascending order, one index moving along with i is enough
            // to match the two.
            FileSystemModel state = start;
            std::size_t next = 0;
            for (std::size_t i = 0; i < k; ++i) {
                if (!relevant[i]) continue;
                if (next < uncovered.size() && uncovered[next] == i) {
                    if (lost[next++]) continue;
                }
                state.apply(ops[i]);
            }
            check(state, printed, k == n);
            ++states;
        }
    }
    return states;
}

}  // namespace

std::size_t forEachCrashState(const FileSystemModel& start,
                              const std::vector<TracedOperation>& operations, unsigned capBits,
                              const CrashStateCheck& check) {
    return replayStates(start, operations, capBits, false, check);
}

std::size_t forEachKillState(const FileSystemModel& start,
                             const std::vector<TracedOperation>& operations,
                             const CrashStateCheck& check) {
    // The 0 for capBits is not used, because killsOnly is tested first.
    return replayStates(start, operations, 0, true, check);
}

}  // namespace orvane::test
