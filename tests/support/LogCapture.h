#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "TempDir.h"

namespace orvane::test {

// The line end spdlog writes: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr const char* kLogLineEnd = "\r\n";
#else
inline constexpr const char* kLogLineEnd = "\n";
#endif

// One line of the diagnostic log: its level name and its text.
struct LogRecord {
    std::string level;
    std::string text;
    bool operator==(const LogRecord& other) const {
        return level == other.level && text == other.text;
    }
};
std::ostream& operator<<(std::ostream& out, const LogRecord& record);

LogRecord info(std::string text);
LogRecord error(std::string text);

// The first record of every call: "Using DLL version " and the library's
// version text, from the one place that holds it.
LogRecord usingDllVersionRecord();

// Parses a log file into its records. Every line must have the default layout
// "[YYYY-MM-DD HH:MM:SS.mmm] [main] [level] text" and the platform's line end
// (CR LF on Windows, LF elsewhere); a line that has not makes the current test
// fail.
std::vector<LogRecord> readLogRecords(const std::string& logFile);

// Opens the log "main" in a fresh directory for the length of a test, so that
// the code under test writes to a real log file.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Closes the log and returns what it holds.
    std::vector<LogRecord> records();
    const TempDir& dir() const { return dir_; }
    std::string logFile() const;

  private:
    TempDir dir_;
    bool open_;
};

}  // namespace orvane::test
