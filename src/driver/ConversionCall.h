#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "settingsfile/SettingsFileProblem.h"

namespace orvane {

// The message reported for an exception that carries no text.
inline constexpr const char* kUnknownException = "Unknown exception";

// The text a failed call reports for `e`: its message, or "Unknown exception"
// when it carries none.
inline const char* failureMessage(const std::exception& e) {
    return *e.what() != '\0' ? e.what() : kUnknownException;
}

// One conversion: the exported function's two paths, as narrow texts (the
// ANSI code page on Windows), and the folder in which the caller's working
// folder lies.
struct ConversionRequest {
    std::string inFileFullPath;
    std::string outPath;
    std::string temporaryFolder;  // empty: the system temporary folder
    // Called once, with the line that says so (waitingLine), when the call
    // has waited two seconds for the lock of its working folder, which
    // another conversion holds; it goes on waiting then.
    std::function<void(const std::string&)> onWaiting;
    // The folder that takes the log; empty: the output's folder, as the
    // exported function has it.
    std::string logFolder;
};

// The line that tells a wait for the working folder `folder`.
std::string waitingLine(const std::string& folder);

// Why a conversion failed.
enum class ConversionFailure {
    None,
    Refused,      // the input or a working file is no settings file the reader takes
    CannotWrite,  // a working file or the output could not be written
    Other,        // anything else: a rule's error, the log, the working folder, memory
};

// What a conversion found and did. A call that succeeded has the values of
// the result text; one that failed has the message the exported function
// writes to standard error, and the reason as a value.
struct ConversionOutcome {
    ConversionFailure failure = ConversionFailure::None;
    SettingsFileProblem problem = SettingsFileProblem::None;  // Refused: which
    std::string message;                                      // when failed: the exception's text
    std::string failedFile;  // CannotWrite: the file that could not be written
    bool diskFull = false;   // a file, or records of the log, lost to a full disk

    // Succeeded: the five lines' values.
    std::string foundVersion;
    std::string deviceName;
    std::string deviceId;
    bool converted = false;   // a step was made
    std::string convertedTo;  // the output's version

    // What the log could not write, in the order it happened, with the place
    // of the failure's message among them: what the exported function writes
    // to standard error, in that order.
    struct Report {
        bool logError = false;  // a record the log could not write; else the failure's message
        std::string text;
    };
    std::vector<Report> reports;

    bool succeeded() const { return failure == ConversionFailure::None; }
    // The result text of a call that succeeded.
    std::string resultText() const;
};

// One call of the conversion, as the exported function makes it: opens the
// log next to the output, reads and validates the input, converts a working
// copy in the caller's working folder step by step to the newest version of
// its family and copies the result to the output. Every log record and file
// is as the exported function writes them; nothing is written to standard
// error or to a caller's buffer, and nothing is thrown: whatever fails is in
// the outcome.
ConversionOutcome convertSettingsFile(const ConversionRequest& request);

}  // namespace orvane
