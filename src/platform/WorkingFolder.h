#pragma once

#include <filesystem>
#include <string>

#include "platform/HeldFolder.h"

namespace orvane {

// The caller's own working folder inside the system temporary folder, where
// every call writes its working files: openPrivateFolder() of
// "OrvaneSettingsFileConverter" ("OrvaneSettingsFileConverter-<uid>" on
// Linux), its messages beginning "working folder <folder>: ". A temporary
// folder that everybody shares (/tmp) lets other users plant files at
// working-file names, hold a lock that every conversion waits for, and find a
// user's own file (a downloaded tank.set) overwritten by a working copy: none
// of that can reach a folder of the user's alone. Also throws what
// systemTemporaryFolder() throws.
HeldFolder openPrivateWorkingFolder();

// The same inside `temporaryFolder` instead of the system's.
HeldFolder openPrivateWorkingFolder(const std::filesystem::path& temporaryFolder);

// The text of openPrivateWorkingFolder(temporaryFolder), the folder closed again.
std::string privateWorkingFolder(const std::filesystem::path& temporaryFolder);

// Names inside the working folder that the library keeps for itself: the
// lock, the new file of a working file of earlier versions (which wrote it
// and moved it into place; kept, so that no working file takes a name that
// one of theirs may have left), the old working file that is moved aside
// while a copy still reads it (Windows), the records of outputs being
// written: on Linux first the one record file that a call takes while no
// other call holds it (OutputRecord), else a record of its own in the folder
// of records. No working file may take them.
inline constexpr const char* kWorkingFolderLockName = ".~sfc.lock";
inline constexpr const char* kNewWorkingFileName = ".~sfc.new";
inline constexpr const char* kOldWorkingFileName = ".~sfc.old";
inline constexpr const char* kOutputRecordsFolderName = ".~sfc.outputs";
inline constexpr const char* kOutputRecordName = ".~sfc.output";

// True when `name` (one element of a path) is one of the names above.
bool isReservedWorkingName(const std::string& name);

}  // namespace orvane
