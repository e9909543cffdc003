/*
 * Writes the start and end of a log line, reusing the previous record's text as far as it still
 * holds. appendStart() works in three stages, the date up to the seconds, the milliseconds, then
 * name and level, and a change in one rebuilds those after it. The caches are members changed
 * without a lock, so calls on one object must not overlap.
 */
#include "log/LogLineLayout.h"

#include <spdlog/details/os.h>

namespace orvane {
namespace {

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

void LogLineLayout::appendStart(LogBuffer& line, spdlog::log_clock::time_point time,
                                spdlog::level::level_enum level, std::string_view name) {
    using std::chrono::duration_cast;
    const auto sinceEpoch = time.time_since_epoch();
    const auto millisecond = duration_cast<std::chrono::milliseconds>(sinceEpoch);
    // The cached times start at zero, which is also a valid time, so only the empty text marks the
    // first record.
    if (millisecond != cachedMillisecond_ || cachedTime_.empty()) {
        const auto second = duration_cast<std::chrono::seconds>(sinceEpoch);
        if (second != cachedSecond_ || cachedTime_.empty()) {
            const std::tm local =
                spdlog::details::os::localtime(spdlog::log_clock::to_time_t(time));
            cachedTime_.clear();
            cachedTime_ += '[';
            // tm_year counts from 1900 and tm_mon from 0: 124 and 4 give 2024-05.
            cachedTime_ += std::to_string(local.tm_year + 1900);
            cachedTime_ += '-';
            appendTwoDigits(cachedTime_, local.tm_mon + 1);
            cachedTime_ += '-';
            appendTwoDigits(cachedTime_, local.tm_mday);
            cachedTime_ += ' ';
            appendTwoDigits(cachedTime_, local.tm_hour);
            cachedTime_ += ':';
            appendTwoDigits(cachedTime_, local.tm_min);
            cachedTime_ += ':';
            appendTwoDigits(cachedTime_, local.tm_sec);
            cachedTime_ += '.';
            millisecondsAt_ = cachedTime_.size();
            cachedSecond_ = second;
        }
        const auto millis = static_cast<unsigned>((millisecond - cachedSecond_).count());
        // Cuts off the last millisecond and its bracket: "[2024-05-06 07:08:09.123] " shrinks to
        // its first 21 characters, and 7 ms then appends "007] ".
        cachedTime_.resize(millisecondsAt_);
        cachedTime_ += static_cast<char>('0' + millis / 100 % 10);
        cachedTime_ += static_cast<char>('0' + millis / 10 % 10);
        cachedTime_ += static_cast<char>('0' + millis % 10);
        cachedTime_ += kClose;
        cachedMillisecond_ = millisecond;
        // prefix_ holds a copy of the old time, so it is stale even for the same level and name.
        prefixFresh_ = false;
    }
    if (!prefixFresh_ || level != prefixLevel_ || name != prefixName_) {
        const auto levelName = spdlog::level::to_string_view(level);
        prefix_ = cachedTime_;
        if (!name.empty()) {
            prefix_ += kOpen;
            prefix_ += name;
            prefix_ += kClose;
        }
        prefix_ += kOpen;
        prefix_.append(levelName.data(), levelName.size());
        prefix_ += kClose;
        prefixLevel_ = level;
        // Copied, as the view's characters need not outlive this call.
        prefixName_.assign(name.data(), name.size());
        prefixFresh_ = true;
    }
    appendToLine(line, prefix_);
}

void LogLineLayout::appendEnd(LogBuffer& line) {
    appendToLine(line, spdlog::details::os::default_eol);
}

}  // namespace orvane
