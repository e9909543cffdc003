// System errors on Linux and other POSIX systems: errno values, in the
// library's words where it has its own, else strerror's.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/SystemError.h"

namespace orvane {

int lastSystemError() { return errno; }

bool isDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

std::string systemErrorText(int error) {
    switch (error) {
        case ENOENT:
            return "no such file or folder";
        case EACCES:
        case EPERM:
            return "permission denied";
        case ENAMETOOLONG:
            return "name too long";
        case ENOSPC:
            return "disk full";
        case EDQUOT:
            return "disk quota exceeded";
        case EFBIG:
            return "file too large";
        case EISDIR:
            return "is a folder";
        case ENOTDIR:
            return "a part of the path is not a folder";
        case EROFS:
            return "read-only file system";
        case EIO:
            return "input/output error";
        default:
            return std::strerror(error);
    }
}

}  // namespace orvane
