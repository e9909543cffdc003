// What AppendOnlyFile does alike on every platform; its opening is in
// AppendOnlyFilePosix.cpp and AppendOnlyFileWin32.cpp.
#include "platform/AppendOnlyFile.h"

namespace orvane {

// The log sink reads lastSystemError() after a false result, so nothing that could change that
// error may run after writeAll.
bool AppendOnlyFile::append(const char* bytes, std::size_t size) {
    return handle_.writeAll(bytes, size);
}

}  // namespace orvane
