#pragma once

#include <spdlog/details/log_msg.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace orvane {

// spdlog's default line layout, "[YYYY-MM-DD HH:MM:SS.mmm] [name] [level]
// text" in local time followed by the platform's end of line (spdlog's
// pattern "%+"), written straight into a buffer: byte for byte what spdlog's
// default formatter writes, without its general pattern machinery, which
// cost the log file sink more than the records' own formatting. The date and
// time up to the seconds are made once per second, as spdlog makes them. The
// library logs no source locations, so a record's source is not written.
class LogLineLayout {
  public:
    // Writes the line of `message` to `at` when it fits in the `room` bytes
    // there, and returns its length either way (as snprintf does): a result
    // larger than `room` means that nothing was written.
    std::size_t write(const spdlog::details::log_msg& message, char* at, std::size_t room);

  private:
    std::chrono::seconds cachedSecond_{0};
    std::string cachedDateTime_;  // "[YYYY-MM-DD HH:MM:SS." of cachedSecond_
};

}  // namespace orvane
