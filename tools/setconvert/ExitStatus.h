#pragma once

namespace orvane::setconvert {

// The program's exit statuses.
inline constexpr int kSuccess = 0;
inline constexpr int kFileFailed = 1;
inline constexpr int kUsageError = 2;
inline constexpr int kStoppedByCtrlC = 130;  // as shells give a program ended by Ctrl-C
// The standard output was closed by the program that read it (a pipe into
// head): as shells give a program ended by SIGPIPE.
inline constexpr int kStandardOutputClosed = 141;

}  // namespace orvane::setconvert
