#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "log/MainLogger.h"

namespace orvane {

// Every class writes its trace through the one logger of this name, which the
// entry point registers for the length of a call and every operation that
// logs looks up by it (mainLog()).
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
// LogFileSink), and registers it under its name. Level, line layout and
// flushing stay spdlog's defaults, and so does the error handler unless
// `onError` is given. Throws spdlog::spdlog_ex when the file cannot be opened
// for appending or a logger "main" is already registered.
void openDiagnosticLog(const std::string& outParentPath, const LogErrorHandler& onError = {});

// What closing the log found.
struct ClosedLog {
    bool hitFullDisk = false;  // records were lost to a full disk
};

// Flushes the logger "main" and removes it from the registry; the file is
// closed when the last handle to the logger is released. Does nothing when no
// logger "main" is registered.
ClosedLog closeDiagnosticLog();

// The registered logger of the name `name`, or nullptr. The registry is the
// library's own, process-wide and guarded by a mutex: it holds the one
// logger "main" of a call, from openDiagnosticLog() to closeDiagnosticLog().
std::shared_ptr<MainLogger> registeredLogger(std::string_view name);

// Looks the logger "main" up by name. Outside a call, when none is
// registered, returns a logger without sinks, so that logging code never
// dereferences a missing logger.
std::shared_ptr<MainLogger> mainLog();

// One record at info or error level: a `format` compiled with FMT_COMPILE
// and its `args` (MainLogger::write), or a plain `text` written unchanged.
template <typename Format, typename... Args>
void logInfo(MainLogger& log, const Format& format, const Args&... args) {
    log.write(spdlog::level::info, format, args...);
}

template <typename Format, typename... Args>
void logError(MainLogger& log, const Format& format, const Args&... args) {
    log.write(spdlog::level::err, format, args...);
}

inline void logInfoText(MainLogger& log, std::string_view text) {
    log.writeText(spdlog::level::info, text);
}

inline void logErrorText(MainLogger& log, std::string_view text) {
    log.writeText(spdlog::level::err, text);
}

}  // namespace orvane
