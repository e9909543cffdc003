// FileBeingWritten on Windows: a copy goes through one buffer, as the copies
// that Windows makes itself go by file names, not by the handles that a file
// being written and a ReadOnlyFile hold.
#include "platform/FileBeingWritten.h"

namespace orvane {

std::uint64_t FileBeingWritten::appendFrom(const ReadOnlyFile& source, std::uint64_t length) {
    if (!writable()) {
        return 0;
    }
    return appendThroughBuffer(source, 0, length);
}

}  // namespace orvane
