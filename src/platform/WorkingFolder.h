#pragma once

#include <filesystem>
#include <string>

namespace orvane {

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
// Windows: a folder, not a reparse point). Returns its text in the form the
// working files are named from (on Windows ending with a separator, as the
// system's temporary folder does). Throws std::runtime_error naming the folder
// and what is wrong with it; also what systemTemporaryFolder() throws.
std::string privateWorkingFolder();

// The same inside `temporaryFolder` instead of the system's.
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
