#include "driver/DiagnosticLog.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

namespace orvane {

std::string logFilePath(const std::string& outParentPath) {
    if (outParentPath.empty()) {
        // The output is a bare file name in the current directory: the log
        // goes next to it, not to the root of the drive.
        return kLogFileName;
    }
    return outParentPath + kLogFileSuffix;
}

void openDiagnosticLog(const std::string& outParentPath) {
    constexpr bool kTruncate = false;
    spdlog::basic_logger_mt(kMainLoggerName, logFilePath(outParentPath), kTruncate);
}

void closeDiagnosticLog() {
    if (auto log = spdlog::get(kMainLoggerName)) {
        log->flush();
    }
    spdlog::drop(kMainLoggerName);
}

std::shared_ptr<spdlog::logger> mainLog() {
    if (auto log = spdlog::get(kMainLoggerName)) {
        return log;
    }
    static const auto silent = [] {
        auto log = std::make_shared<spdlog::logger>(kMainLoggerName);
        log->set_level(spdlog::level::off);
        return log;
    }();
    return silent;
}

}  // namespace orvane
