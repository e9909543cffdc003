#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/FileHandle.h"
#include "platform/LockFile.h"

namespace orvane {

class HeldFolder;

// The record of one output's new file in the caller's working folder, in its
// folder of records (kOutputRecordsFolderName), kept for as long as the new
// file exists and held all that time: a LockFile, which the next call can
// take only once its writer is gone. It names the new file (the record's
// own name) and the output's folder (its content), so that the next call of
// the user removes a new file whose writer was killed
// (removeAbandonedOutputs) without ever listing the output's folder.
class OutputRecord {
  public:
    enum class Made {
        Recorded,   // held until remove(); also when the folder cannot be named for a later call
        NameTaken,  // a record of that name is held or stands: take another name
        Failed,     // no record can be kept (`reason`): the output must not go on unprotected
    };

    // Records the new file `name` of an output in `folder` (the folder as the
    // new file is made in it) in `workingFolder`. A file or
    // a link of the user's at the name of the records' folder (the working
    // folder is the user's alone) is removed and the folder made. On Failed,
    // `reason` says why and `systemError` is the system's error number.
    Made make(const HeldFolder& workingFolder, const std::filesystem::path& folder,
              const std::string& name, std::string& reason, int& systemError);

    // Removes the record, when it still is the one held, and lets it go.
    void remove();

  private:
    FileHandle records_;         // the folder of the records (POSIX systems)
    bool recordsStand_ = false;  // it was made or found
    std::optional<LockFile> record_;
    // On Linux the working folder's one record file (kOutputRecordName),
    // locked and written while it holds this record.
    FileHandle sharedRecord_;
};

// Removes the new files of outputs whose writers are gone (a process that was
// killed while it wrote), as the records in `workingFolder` name them, and
// those records. The call's own clean-up (the HeldFolder form) leaves the
// one record file of Linux to the next record that takes it, which clears
// it first; the other form (a dead run's folder) clears it too. Reads only that folder's records,
// never lists an output's folder, and never opens or removes a file whose record a live writer
// holds, a file of another user, or anything but a regular file under a name that ReplacementFile
// gives. Errors are ignored.
void removeAbandonedOutputs(const HeldFolder& workingFolder);

// The same for the folder at `workingFolder`, opened first (a link there is
// not followed).
void removeAbandonedOutputs(const std::string& workingFolder);

}  // namespace orvane
