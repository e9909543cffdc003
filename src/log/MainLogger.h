#pragma once

#include <fmt/compile.h>
#include <spdlog/details/os.h>
#include <spdlog/logger.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "log/LogFileSink.h"

namespace orvane {

// The logger "main": spdlog's logger with the one log file sink, and a way of
// writing a record that hands the sink the record's time, level and name and
// lets it format the text straight into its buffer (write()), instead of
// formatting it first and passing it through the logger's and the sink's
// general paths. What the record is, where its errors go (the logger's error
// handler) and when the logger flushes stay as spdlog's own log calls have
// them, and those calls still work.
class MainLogger final : public spdlog::logger {
  public:
    // A logger with the one sink `sink`; without one (nullptr) it writes
    // nothing.
    MainLogger(std::string name, std::shared_ptr<LogFileSink> sink);

    // Writes one record at `level` whose text is `format`, a format string
    // compiled with FMT_COMPILE, filled with `args`: the same characters as
    // spdlog's own formatting of that string, with the format parsed when
    // the library is built instead of at every record. Nothing is formatted
    // for a level that the logger does not write.
    template <typename Format, typename... Args>
    void write(spdlog::level::level_enum level, const Format& format, const Args&... args) {
        static_assert(fmt::detail::is_compiled_string<Format>::value,
                      "a record's format is compiled with FMT_COMPILE; a plain text goes to "
                      "writeText()");
        writeWith(level,
                  [&](LogBuffer& text) { fmt::format_to(fmt::appender(text), format, args...); });
    }

    // Writes one record at `level` whose text is `text`, unchanged (braces
    // included).
    void writeText(spdlog::level::level_enum level, std::string_view text) {
        writeWith(level, [text](LogBuffer& line) { appendToLine(line, text); });
    }

  private:
    template <typename AppendText>
    void writeWith(spdlog::level::level_enum level, const AppendText& appendText) {
        if (sink_ == nullptr || !should_log(level) || !sink_->should_log(level)) {
            return;
        }
        // As spdlog's logger catches what its sinks throw.
        try {
            sink_->writeRecord(spdlog::details::os::now(), level,
                               std::string_view(name_.data(), name_.size()), appendText);
        } catch (const std::exception& error) {
            err_handler_(error.what());
        } catch (...) {
            err_handler_("Rethrowing unknown exception in logger");
            throw;
        }
        if (level >= flush_level() && level != spdlog::level::off) {
            flush();
        }
    }

    LogFileSink* sink_;  // the one of sinks(), or nullptr
};

}  // namespace orvane
