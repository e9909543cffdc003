#pragma once

#include <optional>
#include <string>

#include "platform/LockFile.h"

namespace orvane::setconvert {

// The temporary folder of one run's conversions: a fresh folder of its own
// (a unique name "run.*", private to the user) in the user's folder of runs,
// setconvert-<uid> in the system temporary folder (setconvert on Windows),
// or the folder the user names to keep the working files in. The
// conversions take it for their temporary folder, so two runs at the same
// time never see each other's working files.
//
// A run's own folder has a lock file beside it (its name and ".lock"), made
// and held before the folder is made and removed after it: a run that was
// killed at any moment leaves a folder, a lock or both that nobody holds,
// and the next run removes them (removeAbandonedRunFolders). The folder
// itself is removed with everything in it when the object goes, unless it
// was named.
class RunFolder {
  public:
    // Throws std::runtime_error naming the folder when it cannot be made.
    explicit RunFolder(const std::string& keepIn = "");
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::string& path() const { return path_; }

    // Removes the working files of the file just done, so that the folder
    // never holds more than one file's; nothing when the files are kept.
    void clearAfterFile() const;

    // Removes the folder with everything in it now, unless it was named.
    void remove();

  private:
    std::string path_;
    std::string workingFolder_;  // the conversions' working folder in it, once made
    bool keep_ = false;
    bool removed_ = false;
    std::optional<LockFile> lock_;
};

// A fresh private folder for a moment, made and locked as a run's own folder
// is (a unique name "run.*" in the user's folder of runs, its lock beside
// it), for files that a library writes by name before the run keeps their
// bytes: a program killed meanwhile leaves it to the next run's clean-up.
// Removed with everything in it when the object goes. Throws what
// RunFolder's constructor throws.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of a file named `name` in the folder.
    std::string fileNamed(const std::string& name) const;

  private:
    std::string path_;
    std::optional<LockFile> lock_;
};

// The name of the lock file that runs of earlier versions kept inside their
// folder: such a folder is left alone while its lock is held.
inline constexpr const char* kRunLockName = ".setconvert.run";

// Opens the user's folder of runs, making it when missing, as a RunFolder
// does before it makes its own folder: a run whose workers make their run
// folders checks first that they can. Throws what RunFolder's constructor
// throws when the folder of runs cannot be used (no temporary folder, one of
// another user, ...).
void checkRunFolders();

// Whether `path` lies in the user's folder of runs, in the system temporary
// folder: a working file of a run's conversions, not an output.
bool isInRunFolders(const std::string& path);

// Removes the folders of this user's runs whose process is gone, from the
// user's folder of runs alone (never from the system temporary folder, which
// is not listed): only folders named as a run names its own ("run." and six
// letters or digits; runs of earlier versions on Windows "run.<process>.
// <number>") that are real folders (never a link) of the effective user,
// whose lock no run holds or that have none, and the locks of such names that
// no run holds. The new files of outputs that such a run was writing when it
// was killed are removed first, as the conversion's own clean-up would.
// Returns how many folders.
int removeAbandonedRunFolders();

}  // namespace orvane::setconvert
