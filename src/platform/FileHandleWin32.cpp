// FileHandle on Windows: a HANDLE.
#include <windows.h>

#include <algorithm>

#include "platform/FileHandle.h"

namespace orvane {

FileHandle::FileHandle(Native native) : native_(native) {}

FileHandle::Native FileHandle::invalid() { return INVALID_HANDLE_VALUE; }

// CreateFileW reports failure with INVALID_HANDLE_VALUE, other Windows calls with null, so neither
// counts as open.
bool FileHandle::isOpen() const { return native_ != INVALID_HANDLE_VALUE && native_ != nullptr; }

bool FileHandle::writeAll(const void* bytes, std::size_t size) const {
    const char* at = static_cast<const char*>(bytes);
    while (size > 0) {
        // WriteFile takes a 32-bit count: a size of exactly 4 GiB cast directly would become 0.
        // Capped at 1 GiB a call, it goes out in four or more rounds.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(native_, at, chunk, &done, nullptr)) {
            return false;
        }
        // Success without progress would repeat this loop forever.
        if (done == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        at += done;
        size -= done;
    }
    return true;
}

bool FileHandle::close() {
    if (!isOpen()) {
        return true;
    }
    return CloseHandle(release()) != 0;
}

}  // namespace orvane
