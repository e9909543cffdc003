#pragma once

#include <fmt/compile.h>
#include <spdlog/logger.h>

#include <functional>
#include <memory>
#include <string>

namespace orvane {

// Every class writes its trace through the one logger of this name, which the
// entry point registers for the length of a call.
inline constexpr const char* kMainLoggerName = "main";

// Appended directly to the text of the output's directory to name the log file.
inline constexpr const char* kLogFileSuffix = "/convert_log.log";
inline constexpr const char* kLogFileName = "convert_log.log";

// The log file of a call whose output lies in `outParentPath`: that text
// followed directly by "/convert_log.log", or "convert_log.log" in the current
// directory when `outParentPath` is empty (the output is a bare file name).
std::string logFilePath(const std::string& outParentPath);

// What the log does with a record it cannot write: spdlog's error handler
// (a line "[*** LOG ERROR ***]" on standard error) when empty.
using LogErrorHandler = std::function<void(const std::string&)>;

// Creates the logger "main" with one mutex-guarded sink that appends to the
// file logFilePath(outParentPath) (created when missing, a link there refused:
// LogFileSink), and registers it. Level, line pattern and flushing stay
// spdlog's defaults, and so does the error handler unless `onError` is given.
// Throws spdlog::spdlog_ex when the file cannot be opened for appending or a
// logger "main" is already registered.
void openDiagnosticLog(const std::string& outParentPath, const LogErrorHandler& onError = {});

// What closing the log found.
struct ClosedLog {
    bool hitFullDisk = false;  // records were lost to a full disk
};

// Flushes the logger "main" and removes it from the registry; the file is
// closed when the last handle to the logger is released. Does nothing when no
// logger "main" is registered.
ClosedLog closeDiagnosticLog();

// Looks the logger "main" up by name. Outside a call, when none is
// registered, returns a logger without sinks, so that logging code never
// dereferences a missing logger.
std::shared_ptr<spdlog::logger> mainLog();

// Writes one record at `level` whose text is `format`, a format string compiled
// with FMT_COMPILE, filled with `args`: the same characters as spdlog's own
// formatting of that string, with the format parsed when the library is built
// instead of at every record. Nothing is formatted for a level that the logger
// does not write.
template <typename Format, typename... Args>
void writeRecord(spdlog::logger& log, spdlog::level::level_enum level, const Format& format,
                 const Args&... args) {
    if (!log.should_log(level)) {
        return;
    }
    spdlog::memory_buf_t text;
    fmt::format_to(fmt::appender(text), format, args...);
    log.log(level, spdlog::string_view_t(text.data(), text.size()));
}

template <typename Format, typename... Args>
void logInfo(spdlog::logger& log, const Format& format, const Args&... args) {
    writeRecord(log, spdlog::level::info, format, args...);
}

template <typename Format, typename... Args>
void logError(spdlog::logger& log, const Format& format, const Args&... args) {
    writeRecord(log, spdlog::level::err, format, args...);
}

}  // namespace orvane
