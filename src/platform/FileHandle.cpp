#include "platform/FileHandle.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <unistd.h>
#endif

namespace orvane {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        native_ = other.release();
    }
    return *this;
}

FileHandle::Native FileHandle::invalid() {
#ifdef _WIN32
    return INVALID_HANDLE_VALUE;
#else
    return -1;
#endif
}

bool FileHandle::isOpen() const {
#ifdef _WIN32
    return native_ != INVALID_HANDLE_VALUE && native_ != nullptr;
#else
    return native_ >= 0;
#endif
}

FileHandle::Native FileHandle::release() {
    const Native native = native_;
    native_ = invalid();
    return native;
}

bool FileHandle::close() {
    if (!isOpen()) {
        return true;
    }
    const Native native = release();
#ifdef _WIN32
    return CloseHandle(native) != 0;
#else
    return ::close(native) == 0;
#endif
}

}  // namespace orvane
