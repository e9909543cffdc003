/*
 * Reads the diagnostic log back as records of level and text, for tests that compare it with
 * expected ones. LogCapture opens the log in its own directory; records() closes it before
 * reading, and `open_` makes sure that it is closed once, there or in the destructor. Malformed
 * lines are reported as test failures, not exceptions, so the records that could be read are still
 * returned.
 */
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "driver/LibraryVersion.h"
#include "log/DiagnosticLog.h"

namespace orvane::test {

std::ostream& operator<<(std::ostream& out, const LogRecord& record) {
    return out << "[" << record.level << "] \"" << record.text << "\"";
}

LogRecord info(std::string text) { return {"info", std::move(text)}; }
LogRecord error(std::string text) { return {"error", std::move(text)}; }

LogRecord usingDllVersionRecord() {
    return info(std::string("Using DLL version ") + kLibraryVersionText);
}

std::vector<LogRecord> readLogRecords(const std::string& logFile) {
    const std::string lineEnd = kLogLineEnd;
    // `[\s\S]*` also takes line-break characters that are not the platform's line end, such as a
    // lone LF on Windows, which "." would refuse.
    static const std::regex kLine(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[main\] \[([a-z]+)\] ([\s\S]*))");

    // Binary mode keeps CR LF as written, so that the line end itself is checked.
    std::ifstream in(logFile, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    std::vector<LogRecord> records;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find(lineEnd, start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "log line without its line end: " << content.substr(start);
            // Without a line end there is no next start, so parsing stops; a line in the wrong
            // layout is only skipped.
            break;
        }
        const std::string line = content.substr(start, end - start);
        std::smatch match;
        if (std::regex_match(line, match, kLine)) {
            records.push_back({match[1], match[2]});
        } else {
            ADD_FAILURE() << "log line not in the default layout: " << line;
        }
        start = end + lineEnd.size();
    }
    return records;
}

LogCapture::LogCapture() : open_(true) { openDiagnosticLog(dir_.path()); }

LogCapture::~LogCapture() {
    if (open_) {
        closeDiagnosticLog();
    }
}

std::vector<LogRecord> LogCapture::records() {
    if (open_) {
        closeDiagnosticLog();
        open_ = false;
    }
    return readLogRecords(logFile());
}

std::string LogCapture::logFile() const { return dir_.path() + kLogFileSuffix; }

}  // namespace orvane::test
