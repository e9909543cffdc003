// What ReplacementFile does alike on every platform; the rest is in
// ReplacementFilePosix.cpp and ReplacementFileWin32.cpp.
#include "platform/ReplacementFile.h"

namespace orvane {

void ReplacementFile::fail(ReplacementProblem problem, std::string reason) {
    problem_ = problem;
    reason_ = std::move(reason);
}

bool ReplacementFile::write(const void* bytes, std::size_t size) {
    if (!isOpen() || problem_ != ReplacementProblem::None) {
        return false;
    }
    if (!handle_.writeAll(bytes, size)) {
        failWithSystemError(ReplacementProblem::CannotWrite);
        return false;
    }
    return true;
}

}  // namespace orvane
