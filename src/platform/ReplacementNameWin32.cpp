// The process id and random bits of the names of new files, on Windows.

// rand_s is declared only when this is defined before the C runtime's headers.
#define _CRT_RAND_S

#include <windows.h>
#include <stdlib.h>

#include "platform/ReplacementName.h"

namespace orvane {

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

bool drawSystemRandom(std::uint32_t& value) {
    unsigned int drawn = 0;
    if (rand_s(&drawn) != 0) {
        return false;
    }
    value = drawn;
    return true;
}

}  // namespace orvane
