/*
 * Registers the sink with spdlog's logger, which shares ownership; sink_ only borrows it.
 */
#include "log/MainLogger.h"

#include <utility>

namespace orvane {

MainLogger::MainLogger(std::string name, std::shared_ptr<LogFileSink> sink)
    : spdlog::logger(std::move(name)), sink_(sink.get()) {
    if (sink) {
        sinks().push_back(std::move(sink));
    }
}

}  // namespace orvane
