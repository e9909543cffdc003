#include "log/DiagnosticLog.h"

#include <spdlog/common.h>

#include <atomic>
#include <thread>
#include <utility>

#include "log/LogFileSink.h"

namespace orvane {
namespace {

// The registry of loggers: one place, as a call has one logger. Looked up by
// every operation that logs, so it is a compare of the name and a copy of the
// handle under a lock held for just that, where spdlog's own registry hashes
// the name into a table of any number under a mutex. A thread that finds the
// lock taken lets the holder run, which then needs it for a few instructions.
class Registry {
  public:
    class Lock {
      public:
        explicit Lock(Registry& registry) : taken_(registry.taken_) {
            while (taken_.exchange(true, std::memory_order_acquire)) {
                std::this_thread::yield();
            }
        }
        ~Lock() { taken_.store(false, std::memory_order_release); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

      private:
        std::atomic<bool>& taken_;
    };

    std::shared_ptr<MainLogger> logger;

  private:
    std::atomic<bool> taken_{false};
};

// Initialized as the library is loaded, before any code of it runs: all its
// members are made by constant expressions.
Registry theRegistry;

Registry& registry() { return theRegistry; }

void registerLogger(std::shared_ptr<MainLogger> logger) {
    Registry& loggers = registry();
    const Registry::Lock lock(loggers);
    if (loggers.logger) {
        // spdlog's registry says the same.
        throw spdlog::spdlog_ex("logger with name '" + logger->name() + "' already exists");
    }
    loggers.logger = std::move(logger);
}

void dropLogger(std::string_view name) {
    std::shared_ptr<MainLogger> dropped;
    Registry& loggers = registry();
    const Registry::Lock lock(loggers);
    if (loggers.logger && loggers.logger->name() == name) {
        dropped = std::move(loggers.logger);
    }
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
    // logger, with spdlog's defaults, is registered by name.
    auto sink = std::make_shared<LogFileSink>(logFilePath(outParentPath));
    auto logger = std::make_shared<MainLogger>(kMainLoggerName, std::move(sink));
    if (onError) {
        logger->set_error_handler(onError);
    }
    registerLogger(std::move(logger));
}

ClosedLog closeDiagnosticLog() {
    ClosedLog closed;
    if (const std::shared_ptr<MainLogger> log = registeredLogger(kMainLoggerName)) {
        log->flush();
        for (const auto& sink : log->sinks()) {
            if (const auto* file = dynamic_cast<const LogFileSink*>(sink.get())) {
                closed.hitFullDisk = closed.hitFullDisk || file->hitFullDisk();
            }
        }
    }
    // The file goes with the last handle of the logger.
    dropLogger(kMainLoggerName);
    return closed;
}

std::shared_ptr<MainLogger> registeredLogger(std::string_view name) {
    Registry& loggers = registry();
    const Registry::Lock lock(loggers);
    if (loggers.logger && loggers.logger->name() == name) {
        return loggers.logger;
    }
    return nullptr;
}

std::shared_ptr<MainLogger> mainLog() {
    if (auto log = registeredLogger(kMainLoggerName)) {
        return log;
    }
    static const auto silent = [] {
        auto log = std::make_shared<MainLogger>(kMainLoggerName, nullptr);
        log->set_level(spdlog::level::off);
        return log;
    }();
    return silent;
}

}  // namespace orvane
