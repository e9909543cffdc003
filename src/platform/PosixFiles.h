#pragma once

// Helpers of the platform layer's POSIX files alone (never included on
// Windows).

#include <cstdint>
#include <string>

namespace orvane {

// True while `name` in the folder `folder` (a descriptor, or AT_FDCWD for a
// path) still names the file that the descriptor `handle` has open: it was
// neither removed nor replaced since. A clean-up takes a file whose lock it
// got for abandoned; its writer checks this after it locked, and a cleaner
// before it removes.
bool stillNamed(int folder, const std::string& name, int handle);

// What a copy by the system did.
struct SystemCopy {
    std::uint64_t copied = 0;  // bytes
    bool unsupported = false;  // the file systems cannot copy between them: the rest goes
                               // through the process
    int error = 0;             // a write failed (errno)
};

// Copies the first `length` bytes of the file `source` to the position of
// `to` by the system, without passing them through the process
// (copy_file_range), until they are copied, the source ends, the file systems
// cannot, or a write fails.
SystemCopy copyBySystem(int source, int to, std::uint64_t length);

}  // namespace orvane
