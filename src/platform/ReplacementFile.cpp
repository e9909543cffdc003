// What ReplacementFile does alike on every platform; the rest is in
// ReplacementFilePosix.cpp and ReplacementFileWin32.cpp.
#include "platform/ReplacementFile.h"

#include "platform/HeldFolder.h"
#include "platform/PathText.h"
#include "platform/SystemError.h"
#include "platform/WorkingFolder.h"

namespace orvane {

// The record of an output's new file `name` in `folder`, when the caller's
// working folder was given: false when the name is taken (another one is
// tried), or with problem() set when no record can be kept.
bool ReplacementFile::createRecord(const std::string& name, const std::filesystem::path& folder) {
    if (recordFolder_ == nullptr) {
        return true;
    }
    std::string reason;
    int error = 0;
    switch (record_.make(*recordFolder_, folder, name, reason, error)) {
        case OutputRecord::Made::Recorded:
            return true;
        case OutputRecord::Made::NameTaken:
            return false;
        case OutputRecord::Made::Failed:
            systemError_ = error;
            failedFile_ = textOfPath(pathFromText(recordFolder_->path()) /
                                     kOutputRecordsFolderName / pathFromText(name));
            fail(FileProblem::CannotCreate, reason);
            return false;
    }
    return false;
}

void ReplacementFile::removeRecord() { record_.remove(); }

}  // namespace orvane
