#pragma once

#include <exception>
#include <string>

namespace orvane {

// The message reported for an exception that carries no text.
inline constexpr const char* kUnknownException = "Unknown exception";

// The text a failed call reports for `e`: its message, or "Unknown exception"
// when it carries none.
inline const char* failureMessage(const std::exception& e) {
    return *e.what() != '\0' ? e.what() : kUnknownException;
}

// One call of the exported function, for arguments that are not null: opens
// the log next to `outPath`, reads and validates the input, converts a working
// copy in the temporary directory step by step to the newest version of its
// family and copies the result to `outPath`, then writes the result text into
// `resultText` (at least 255 bytes) and returns 0. A file that cannot be
// read or converted is logged, its message written to standard error, and
// gives 1 with `resultText` untouched and `outPath` unchanged.
//
// Throws for what happens before the log is open or outside the conversion
// itself (a path text outside the ANSI code page on Windows, no temporary
// directory, a log that cannot be opened, a logger "main" already registered,
// memory); the log this call opened is closed then.
int convertSettingsFile(const std::string& inFileFullPath, const std::string& outPath,
                        char* resultText);

}  // namespace orvane
