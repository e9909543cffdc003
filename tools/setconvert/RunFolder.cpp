#include "RunFolder.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "StopRequest.h"
#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"
#include "platform/PathText.h"
#include "platform/ReplacementFile.h"
#include "platform/TemporaryFolder.h"
#include "platform/WorkingFolder.h"

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderPrefix = "run.";
constexpr const char* kLockSuffix = ".lock";
constexpr std::size_t kNameLength = 6;  // after the prefix
constexpr const char* kNameLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kNameAttempts = 100;

// The folder in the system temporary folder that holds the runs' folders, so
// that a run finds those of runs that are gone without listing the system
// temporary folder, which may hold any number of files.
constexpr const char* kParentName = "setconvert";
constexpr const char* kParentWhat = "folder of runs";

bool allOf(const std::string& text, const char* letters) {
    return !text.empty() && text.find_first_not_of(letters) == std::string::npos;
}

// Exactly the names a run gives its folder: "run." and six letters or
// digits, and those of earlier versions (mkdtemp's letters of either case;
// "run.<process>.<number>" on Windows), so that nothing else is ever taken
// for one.
bool hasRunFolderName(const std::string& name) {
    const std::string prefix = kFolderPrefix;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    const std::string rest = name.substr(prefix.size());
    constexpr const char* kDigits = "0123456789";
    const std::size_t dot = rest.find('.');
    if (dot != std::string::npos) {
        const std::string process = rest.substr(0, dot);
        const std::string number = rest.substr(dot + 1);
        return process.size() <= 10 && number.size() <= 10 && allOf(process, kDigits) &&
               allOf(number, kDigits);
    }
    return rest.size() == kNameLength &&
           allOf(rest, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
}

std::string inFolder(const std::string& folder, const std::string& name) {
    return textOfPath(pathFromText(folder) / name);
}

// "setconvert-<uid>" in the system temporary folder ("setconvert" on
// Windows), a private folder of the user's as the library's working folder
// is.
HeldFolder runFoldersParent() {
    return openPrivateFolder(systemTemporaryFolder(), kParentName, kParentWhat);
}

// The run's folder and its lock beside it: the lock is made and held first,
// then the folder.
std::string makeLockedRunFolder(std::optional<LockFile>& lock) {
    const HeldFolder parent = runFoldersParent();
    std::random_device device;
    std::uniform_int_distribution<std::size_t> letter(
        0, std::char_traits<char>::length(kNameLetters) - 1);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = kFolderPrefix;
        for (std::size_t i = 0; i < kNameLength; ++i) name += kNameLetters[letter(device)];
        const std::string folder = inFolder(parent.path(), name);
        lock = LockFile::create(folder + kLockSuffix);
        if (!lock) {
            continue;
        }
        std::string why;
        if (makeNewFolder(folder, why)) {
            return folder;
        }
        lock->removeAndRelease();
        lock.reset();
        if (!why.empty()) {
            throw std::runtime_error("run folder " + folder + ": can't be made: " + why);
        }
    }
    throw std::runtime_error(std::string(kParentWhat) + " " + parent.path() +
                             ": no free name for a run folder");
}

// Whether the run of `folder` is gone, and the lock that says so, held until
// the folder goes (none for a folder without a lock). A run's lock can be
// had only once its run is gone; a folder with no lock at either place is a
// dead run's (runs make their lock before their folder). The lock inside the
// folder is that of runs of earlier versions.
bool runIsGone(const std::string& folder, std::optional<LockFile>& held) {
    const std::string beside = folder + kLockSuffix;
    if (entryStatus(pathFromText(beside), false).kind != EntryKind::Missing) {
        held = LockFile::takeIfAbandoned(beside);
        return held.has_value();
    }
    const std::string inside = inFolder(folder, kRunLockName);
    if (entryStatus(pathFromText(inside), false).kind != EntryKind::Missing) {
        return LockFile::takeIfAbandoned(inside).has_value();
    }
    return true;
}

// Removes what a run left in `folder`: the new files of outputs it was
// writing (their records lie in the conversions' working folder there), then
// the folder.
void removeRunFolder(const std::string& folder) {
    std::string unreadable;
    for (const fs::path& name : namesIn(pathFromText(folder), unreadable)) {
        const fs::path path = pathFromText(folder) / name;
        const EntryStatus status = entryStatus(path, false);
        if (status.kind == EntryKind::Folder && !status.link) {
            try {
                removeAbandonedOutputs(textOfPath(path));
            } catch (const std::exception&) {
                // A name outside the code page: nothing of ours.
            }
        }
    }
    std::error_code error;
    fs::remove_all(pathFromText(folder), error);
}

// Removes a folder of this process's with everything in it, then the lock
// beside it that this process holds: a run killed in between leaves a lock
// that nobody holds, which the next run removes.
void removeHeldFolder(const std::string& folder, std::optional<LockFile>& lock) {
    std::error_code error;
    fs::remove_all(pathFromText(folder), error);
    if (lock) lock->removeAndRelease();
}

}  // namespace

RunFolder::RunFolder(const std::string& keepIn) {
    if (!keepIn.empty()) {
        keep_ = true;
        path_ = keepIn;
        std::string why;
        if (!makeFolders(keepIn, why)) {
            throw std::runtime_error("--keep-working-files " + keepIn +
                                     ": cannot make the folder: " + why);
        }
        return;
    }
    path_ = makeLockedRunFolder(lock_);
    setAbortCleanup([this] { remove(); });
    try {
        workingFolder_ = privateWorkingFolder(pathFromText(path_));
    } catch (const std::exception&) {
        // Made by the first conversion, which says why it cannot be.
    }
}

ScratchFolder::ScratchFolder() { path_ = makeLockedRunFolder(lock_); }

ScratchFolder::~ScratchFolder() { removeHeldFolder(path_, lock_); }

std::string ScratchFolder::fileNamed(const std::string& name) const {
    return inFolder(path_, name);
}

// The folder goes with the file in hand held, so that an abort (a second
// Ctrl-C, SIGTERM) that comes meanwhile waits until it is gone.
RunFolder::~RunFolder() {
    const FileInHand inHand;
    setAbortCleanup({});
    remove();
}

void RunFolder::remove() {
    if (keep_ || removed_) {
        return;
    }
    removed_ = true;
    removeHeldFolder(path_, lock_);
}

void RunFolder::clearAfterFile() const {
    if (keep_ || removed_) {
        return;
    }
    // The conversions' working folder stays with its lock, its record file
    // and the folder of its records: made once for the run, not again for
    // every file.
    fs::path working = pathFromText(workingFolder_);
    if (working.filename().empty()) {
        working = working.parent_path();  // named with a separator at its end
    }
    std::string unreadable;
    for (const fs::path& name : namesIn(pathFromText(path_), unreadable)) {
        std::error_code ignored;
        if (workingFolder_.empty() || name != working.filename()) {
            fs::remove_all(pathFromText(path_) / name, ignored);
        }
    }
    if (workingFolder_.empty()) {
        return;
    }
    for (const fs::path& name : namesIn(working, unreadable)) {
        std::error_code ignored;
        const std::string text = textOfPath(name);
        if (text != kWorkingFolderLockName && text != kOutputRecordsFolderName &&
            text != kOutputRecordName) {
            fs::remove_all(working / name, ignored);
        }
    }
}

void checkRunFolders() { (void)runFoldersParent(); }

bool isInRunFolders(const std::string& path) {
    try {
        const std::string parent = runFoldersParent().path();
        auto separator = [](char c) { return c == '/' || c == '\\'; };
        return !parent.empty() && path.size() > parent.size() &&
               path.compare(0, parent.size(), parent) == 0 &&
               (separator(parent.back()) || separator(path[parent.size()]));
    } catch (const std::exception&) {
        return false;
    }
}

int removeAbandonedRunFolders() {
    std::optional<HeldFolder> parent;
    try {
        parent.emplace(runFoldersParent());
    } catch (const std::exception&) {
        return 0;  // not ours: nothing in it is removed
    }
    const std::string base = parent->path();
    const std::string suffix = kLockSuffix;
    std::string unreadable;
    std::vector<std::string> locks;
    int removed = 0;
    for (const fs::path& entry : namesIn(pathFromText(base), unreadable)) {
        const std::string name = textOfPath(entry);
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            hasRunFolderName(name.substr(0, name.size() - suffix.size()))) {
            locks.push_back(inFolder(base, name.substr(0, name.size() - suffix.size())));
            continue;
        }
        const std::string folder = inFolder(base, name);
        const EntryStatus status = entryStatus(pathFromText(folder), false);
        if (!hasRunFolderName(name) || status.kind != EntryKind::Folder || status.link ||
            !status.mine) {
            continue;
        }
        std::optional<LockFile> held;
        if (runIsGone(folder, held)) {
            removeRunFolder(folder);
            if (held) held->removeAndRelease();
            ++removed;
        }
    }
    // The lock of a run killed before it made its folder, or after the
    // folder went: removed once nobody holds it.
    for (const std::string& folder : locks) {
        if (entryStatus(pathFromText(folder), false).kind == EntryKind::Missing) {
            if (std::optional<LockFile> held = LockFile::takeIfAbandoned(folder + kLockSuffix)) {
                held->removeAndRelease();
            }
        }
    }
    return removed;
}

}  // namespace orvane::setconvert
