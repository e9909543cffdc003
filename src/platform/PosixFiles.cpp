/*
 * Compares the device and inode found at a name, without following a symbolic link there, with
 * those of an open file.
 */
#include "platform/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace orvane {

bool stillNamed(int folder, const std::string& name, int handle) {
    struct stat named {};
    struct stat opened {};
    return fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           fstat(handle, &opened) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

}  // namespace orvane
