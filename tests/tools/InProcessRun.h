#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "Setconvert.h"

namespace orvane::test {

// Runs setconvert with `args` inside the test's process, its standard output
// and standard error caught in `out` and `err`; `terminal` says whether
// standard output counts as a terminal. Returns its exit status.
inline int runSetconvertCapturing(const std::vector<std::string>& args, std::string& out,
                                  std::string& err, bool terminal = false) {
    std::ostringstream outStream;
    std::ostringstream errStream;
    const int status = setconvert::runSetconvert(args, outStream, errStream, terminal);
    out = outStream.str();
    err = errStream.str();
    return status;
}

}  // namespace orvane::test
