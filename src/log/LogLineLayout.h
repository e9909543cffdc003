#pragma once

#include <fmt/format.h>
#include <spdlog/common.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace orvane {

// The buffer that records are laid out in: the log file sink's own, which the
// texts are formatted straight into.
using LogBuffer = fmt::memory_buffer;

// Appends `part` to `line` with one copy; fmt's own append copies a
// character at a time.
inline void appendToLine(LogBuffer& line, std::string_view part) {
    const std::size_t at = line.size();
    line.try_resize(at + part.size());
    std::memcpy(line.data() + at, part.data(), part.size());
}

// spdlog's default line layout, "[YYYY-MM-DD HH:MM:SS.mmm] [name] [level]
// text" in local time followed by the platform's end of line (spdlog's
// pattern "%+"), appended straight to a buffer: byte for byte what spdlog's
// default formatter writes, without its general pattern machinery, which
// cost the log file sink more than the records' own formatting. The date and
// time are made once per millisecond (up to the seconds once per second, as
// spdlog makes them); records of the same millisecond, level and logger copy
// the whole start of the line in one piece. The library
// logs no source locations, so a record's source is not written.
class LogLineLayout {
  public:
    // Appends the start of a record's line, everything before its text:
    // "[YYYY-MM-DD HH:MM:SS.mmm] [name] [level] " ("[name] " left out for a
    // logger without a name).
    void appendStart(LogBuffer& line, spdlog::log_clock::time_point time,
                     spdlog::level::level_enum level, std::string_view name);

    // Appends the end of a record's line, the platform's end of line.
    static void appendEnd(LogBuffer& line);

  private:
    std::chrono::seconds cachedSecond_{0};
    std::chrono::milliseconds cachedMillisecond_{0};
    // "[YYYY-MM-DD HH:MM:SS.mmm] " of cachedMillisecond_, empty before the
    // first record; its first millisecondsAt_ characters, up to the seconds'
    // dot, are those of cachedSecond_.
    std::string cachedTime_;
    std::size_t millisecondsAt_ = 0;
    // cachedTime_ followed by the name and the level of the last record:
    // the whole start of the next record of the same millisecond, level and
    // logger.
    std::string prefix_;
    bool prefixFresh_ = false;  // prefix_ starts with cachedTime_ as it is
    spdlog::level::level_enum prefixLevel_ = spdlog::level::off;
    std::string prefixName_;
};

}  // namespace orvane
