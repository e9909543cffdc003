// The process id and random bits of the names of new files, on Linux and
// other POSIX systems.
#include <sys/random.h>
#include <unistd.h>

#include "platform/ReplacementName.h"

namespace orvane {

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(getpid()); }

bool drawSystemRandom(std::uint32_t& value) {
    return getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value);
}

}  // namespace orvane
