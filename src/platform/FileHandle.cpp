// What FileHandle does alike on every platform; the rest is in
// FileHandlePosix.cpp and FileHandleWin32.cpp.
#include "platform/FileHandle.h"

namespace orvane {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        native_ = other.release();
    }
    return *this;
}

FileHandle::Native FileHandle::release() {
    const Native native = native_;
    native_ = invalid();
    return native;
}

}  // namespace orvane
