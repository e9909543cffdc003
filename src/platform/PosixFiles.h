#pragma once

// Helpers of the platform layer's POSIX files alone (never included on
// Windows).

#include <string>

namespace orvane {

// True while `name` in the folder `folder` (a descriptor, or AT_FDCWD for a
// path) still names the file that the descriptor `handle` has open: it was
// neither removed nor replaced since. A clean-up takes a file whose lock it
// got for abandoned; its writer checks this after it locked, and a cleaner
// before it removes.
bool stillNamed(int folder, const std::string& name, int handle);

}  // namespace orvane
