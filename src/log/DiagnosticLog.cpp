#include "log/DiagnosticLog.h"

#include <spdlog/spdlog.h>

#include "log/LogFileSink.h"

namespace orvane {
namespace {

// The name as the registry takes it, made once instead of at every lookup.
const std::string& registeredName() {
    static const std::string name(kMainLoggerName);
    return name;
}

}  // namespace

std::string logFilePath(const std::string& outParentPath) {
    if (outParentPath.empty()) {
        // The output is a bare file name in the current directory: the log
        // goes next to it, not to the root of the drive.
        return kLogFileName;
    }
    return outParentPath + kLogFileSuffix;
}

void openDiagnosticLog(const std::string& outParentPath, const LogErrorHandler& onError) {
    // As spdlog's own factory does it: the sink opens its file, then the
    // registry gives the logger its defaults and registers it by name.
    auto sink = std::make_shared<LogFileSink>(logFilePath(outParentPath));
    auto logger = std::make_shared<spdlog::logger>(kMainLoggerName, std::move(sink));
    if (onError) {
        logger->set_error_handler(onError);
    }
    spdlog::initialize_logger(std::move(logger));
}

ClosedLog closeDiagnosticLog() {
    ClosedLog closed;
    if (auto log = spdlog::get(registeredName())) {
        log->flush();
        for (const auto& sink : log->sinks()) {
            if (const auto* file = dynamic_cast<const LogFileSink*>(sink.get())) {
                closed.hitFullDisk = closed.hitFullDisk || file->hitFullDisk();
            }
        }
    }
    spdlog::drop(registeredName());
    return closed;
}

std::shared_ptr<spdlog::logger> mainLog() {
    if (auto log = spdlog::get(registeredName())) {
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
