#pragma once

#include <filesystem>
#include <string>

#include "platform/FileHandle.h"

namespace orvane {

// A folder of the caller's, checked once and held open from then on: every
// file of it is created, moved, read and removed through this handle, never
// by looking its path up again, so that a folder swapped for a link (or for
// another folder) after the check is never entered. On Windows the handle is
// held without delete sharing, which keeps the folder from being renamed or
// removed while it is open.
class OpenWorkingFolder {
  public:
    // Opens the existing folder `path` (a narrow text, ANSI on Windows) as it
    // stands: a symbolic link there (on Windows any reparse point) is
    // refused. Throws std::runtime_error naming the folder when it cannot be
    // opened or is no folder. For folders that are not the caller's private
    // working folder: a tool's own run folder, a test's.
    static OpenWorkingFolder open(const std::string& path);

    OpenWorkingFolder(OpenWorkingFolder&&) = default;
    OpenWorkingFolder& operator=(OpenWorkingFolder&&) = default;

    // Its text, in the form the working files are named from (on Windows
    // ending with a separator, as the system's temporary folder does).
    const std::string& path() const { return path_; }
    FileHandle::Native handle() const { return handle_.get(); }

    // Throws std::runtime_error naming the folder when its path no longer
    // leads to the folder that is open ("working folder <path>: was moved or
    // replaced while in use"): somebody renamed it or put something else at
    // its name. On Windows, where the open handle forbids both, never.
    void checkStillInPlace() const;

  private:
    OpenWorkingFolder(std::string path, FileHandle handle)
        : path_(std::move(path)), handle_(std::move(handle)) {}
    friend OpenWorkingFolder openPrivateWorkingFolder(const std::filesystem::path&);

    std::string path_;
    FileHandle handle_;
};

// The caller's own working folder inside the system temporary folder, where
// every call writes its working files: "OrvaneSettingsFileConverter-<uid>" on
// Linux (the effective user's id), "OrvaneSettingsFileConverter\" in the
// user's temporary folder on Windows. A temporary folder that everybody
// shares (/tmp) lets other users plant files at working-file names, hold a
// lock that every conversion waits for, and find a user's own file (a
// downloaded tank.set) overwritten by a working copy: none of that can reach
// a folder of the user's alone.
//
// Made 0700 when missing. Used only when it is a real folder (not a symbolic
// link) of the effective user with no access for the group or others (on
// Windows: a folder, not a reparse point); the checks are made on the folder
// as opened, and it is handed back open. Throws std::runtime_error naming the
// folder and what is wrong with it (for a folder of another user, that user);
// also what systemTemporaryFolder() throws.
OpenWorkingFolder openPrivateWorkingFolder();

// The same inside `temporaryFolder` instead of the system's.
OpenWorkingFolder openPrivateWorkingFolder(const std::filesystem::path& temporaryFolder);

// The text of openPrivateWorkingFolder(temporaryFolder), the folder closed again.
std::string privateWorkingFolder(const std::filesystem::path& temporaryFolder);

// Names inside the working folder that the library keeps for itself: the
// lock, the new file of a working file, the records of outputs being
// written. No working file may take them.
inline constexpr const char* kWorkingFolderLockName = ".~sfc.lock";
inline constexpr const char* kNewWorkingFileName = ".~sfc.new";
inline constexpr const char* kOutputRecordsFolderName = ".~sfc.outputs";

// True when `name` (one element of a path) is one of the names above.
bool isReservedWorkingName(const std::string& name);

}  // namespace orvane
