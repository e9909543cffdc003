// What WorkingFile does alike on every platform; the rest is in
// WorkingFilePosix.cpp and WorkingFileWin32.cpp.
#include "platform/WorkingFile.h"

#include "platform/WorkingFolder.h"

namespace orvane {

bool WorkingFile::acceptsName(const std::string& name) {
    if (isReservedWorkingName(name)) {
        fail(FileProblem::CannotCreate, "a name the working folder keeps for itself");
        return false;
    }
    if (name.empty()) {
        fail(FileProblem::CannotCreate, "is a folder");
        return false;
    }
    return true;
}

}  // namespace orvane
