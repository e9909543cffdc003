/*
 * Formats one log record as a text line directly in the caller's memory: the exact length is
 * summed first, and bytes are copied only if they fit. A caller that gets back more than its room
 * can provide that much and call again with the same message. The start of the line, down to the
 * seconds, is kept between calls, so a call changes the object and calls on one object must not
 * overlap.
 */
#include "log/LogLineLayout.h"

#include <spdlog/details/os.h>

#include <cstring>
#include <string_view>

namespace orvane {
namespace {

constexpr std::size_t kMillisecondDigits = 3;
constexpr std::string_view kOpen = "[";
constexpr std::string_view kClose = "] ";

// As spdlog's own helper: two digits with a leading zero, and a value that
// does not fit in them written whole.
void appendTwoDigits(std::string& line, int value) {
    if (value >= 0 && value < 100) {
        line += static_cast<char>('0' + value / 10);
        line += static_cast<char>('0' + value % 10);
    } else {
        line += std::to_string(value);
    }
}

}  // namespace

std::size_t LogLineLayout::write(const spdlog::details::log_msg& message, char* at,
                                 std::size_t room) {
    using std::chrono::duration_cast;
    const auto sinceEpoch = message.time.time_since_epoch();
    const auto second = duration_cast<std::chrono::seconds>(sinceEpoch);
    // The empty check covers the first call: cachedSecond_ starts at 0, so a record from second 0
    // of the epoch would otherwise match and lose its date.
    if (second != cachedSecond_ || cachedDateTime_.empty()) {
        const std::tm time =
            spdlog::details::os::localtime(spdlog::log_clock::to_time_t(message.time));
        cachedDateTime_.clear();
        cachedDateTime_ += '[';
        // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 give 2024-01.
        cachedDateTime_ += std::to_string(time.tm_year + 1900);
        cachedDateTime_ += '-';
        appendTwoDigits(cachedDateTime_, time.tm_mon + 1);
        cachedDateTime_ += '-';
        appendTwoDigits(cachedDateTime_, time.tm_mday);
        cachedDateTime_ += ' ';
        appendTwoDigits(cachedDateTime_, time.tm_hour);
        cachedDateTime_ += ':';
        appendTwoDigits(cachedDateTime_, time.tm_min);
        cachedDateTime_ += ':';
        appendTwoDigits(cachedDateTime_, time.tm_sec);
        cachedDateTime_ += '.';
        cachedSecond_ = second;
    }
    // What is left after the whole seconds: 5123 ms less 5 s gives 123.
    const auto millis =
        static_cast<unsigned>((duration_cast<std::chrono::milliseconds>(sinceEpoch) -
                               duration_cast<std::chrono::milliseconds>(second))
                                  .count());
    const auto level = spdlog::level::to_string_view(message.level);
    const std::string_view name(message.logger_name.data(), message.logger_name.size());
    const std::string_view text(message.payload.data(), message.payload.size());
    const std::string_view end(spdlog::details::os::default_eol);

    // Must count exactly the parts put below, since those copies check no bounds. An empty name
    // drops its brackets in both places.
    const std::size_t length = cachedDateTime_.size() + kMillisecondDigits + kClose.size() +
                               (name.empty() ? 0 : kOpen.size() + name.size() + kClose.size()) +
                               kOpen.size() + level.size() + kClose.size() + text.size() +
                               end.size();
    if (length > room) {
        return length;
    }
    auto put = [&at](std::string_view part) {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    };
    put(cachedDateTime_);
    // Leading zeros are kept, so 7 ms is written as 007.
    at[0] = static_cast<char>('0' + millis / 100 % 10);
    at[1] = static_cast<char>('0' + millis / 10 % 10);
    at[2] = static_cast<char>('0' + millis % 10);
    at += kMillisecondDigits;
    put(kClose);
    if (!name.empty()) {
        put(kOpen);
        put(name);
        put(kClose);
    }
    put(kOpen);
    put(std::string_view(level.data(), level.size()));
    put(kClose);
    put(text);
    put(end);
    return length;
}

}  // namespace orvane
