#include <gtest/gtest.h>
#include <spdlog/pattern_formatter.h>

#include <chrono>
#include <string>
#include <vector>

#include "log/LogLineLayout.h"

namespace orvane {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Record {
    long long second;  // since the epoch
    int millisecond;
    const char* loggerName;
    spdlog::level::level_enum level;
    std::string text;
};

// Records in an order that uses the layout's once-per-millisecond time and
// once-per-second date and makes them start again: the same millisecond
// twice, the same second, the next second, a jump back, a leap day, a year
// end, every level, and texts with braces, bytes above 127 and no characters
// at all.
const std::vector<Record> kRecords = {
    {1766534400, 0, "main", spdlog::level::info, "Using DLL version v1.0.13"},
    {1766534400, 7, "main", spdlog::level::info, "Conversion started"},
    {1766534400, 7, "main", spdlog::level::err, "the same millisecond"},
    {1766534400, 7, "", spdlog::level::info, "the same millisecond, no name"},
    {1766534400, 999, "main", spdlog::level::err, "Settings file: "},
    {1766534401, 0, "main", spdlog::level::info, "SettingsFileConverter convert new CRC: 10"},
    {1766534459, 45, "main", spdlog::level::warn, "{} stays as it is {0:o}"},
    {1766530800, 500, "main", spdlog::level::trace, ""},
    {951782400, 1, "main", spdlog::level::debug, "\xC3\xBC\xCE\xA9 bytes"},
    {978307199, 998, "main", spdlog::level::critical, std::string(1000, 'x')},
    {978307200, 10, "", spdlog::level::info, "a logger without a name"},
    {978307200, 100, "main", spdlog::level::off, "off"},
    {4102444799, 123, "main", spdlog::level::info, "the last second of 2099"},
};

TEST(LogLineLayout, WritesWhatSpdlogsDefaultFormatterWrites) {
    spdlog::pattern_formatter spdlogFormatter;
    LogLineLayout layout;
    for (const Record& record : kRecords) {
        const auto time = spdlog::log_clock::time_point(seconds(record.second)) +
                          milliseconds(record.millisecond);
        spdlog::details::log_msg message(time, spdlog::source_loc{}, record.loggerName,
                                         record.level, record.text);
        spdlog::memory_buf_t expected;
        spdlogFormatter.format(message, expected);
        // Appended after what the buffer holds, as the sink's records follow
        // each other.
        LogBuffer line;
        line.append(std::string_view("earlier|"));
        layout.appendStart(line, time, record.level, record.loggerName);
        line.append(record.text);
        LogLineLayout::appendEnd(line);
        EXPECT_EQ(std::string(line.data(), line.size()),
                  "earlier|" + std::string(expected.data(), expected.size()))
            << record.second << "." << record.millisecond;
    }
}
}  // namespace
}  // namespace orvane
