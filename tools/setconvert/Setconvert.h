#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace orvane::setconvert {

// Exit statuses.
inline constexpr int kSuccess = 0;
inline constexpr int kFileFailed = 1;
inline constexpr int kUsageError = 2;

// The whole program for the arguments after its name: texts and JSON on `out`,
// messages on `err`. `terminal` tells whether standard error is a terminal
// (for the batch's progress line). Returns the exit status.
int runSetconvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool terminal);

}  // namespace orvane::setconvert
