/*
 * Opens the log in a fresh temporary folder, logs through the registered logger, closes the log
 * and then compares convert_log.log with what was logged. The file is read only after the close,
 * because records may still sit in the sink's buffer until then. The tests share one piece of
 * state, the registered logger's name: an open while it is taken throws, so a test that opens the
 * log has to close it again or the next open fails.
 */
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <fstream>
#ifndef _WIN32
#    include <sys/resource.h>

#    include <csignal>
#endif
#include <regex>

#include "LogCapture.h"
#include "SettingsFileFixture.h"
#include "TempDir.h"
#include "log/DiagnosticLog.h"

namespace orvane {
namespace {

using test::error;
using test::info;
using Records = std::vector<test::LogRecord>;

// Takes the file's bytes as they are, so that a '\r' before a line end stays visible to the tests
// that count or match it.
std::string fileText(const std::string& path) {
    const ByteVector bytes = test::readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(DiagnosticLog, WritesDefaultLayoutWithInfoAndErrorLevels) {
    test::TempDir dir;
    openDiagnosticLog(dir.path());
    mainLog()->info("Conversion started");
    mainLog()->error("Settings file: ");
    // The plain-text call must leave the braces alone, while the next call formats: 8 with {:o} is
    // octal and comes out as 10.
    logInfoText(*mainLog(), "plain text {} with braces");
    logInfo(*mainLog(), FMT_COMPILE("formatted {} into the buffer {:o}"), "straight", 8);
    closeDiagnosticLog();

    const std::string text = fileText(dir.file("convert_log.log"));
    const std::string eol = test::kLogLineEnd;
    const std::regex layout(
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[main\] \[info\] Conversion started)" +
        eol +
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[main\] \[error\] Settings file: )" +
        eol +
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[main\] \[info\] plain text \{\} with braces)" +
        eol +
        R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] \[main\] \[info\] formatted straight into the buffer 10)" +
        eol);
    // regex_match has to cover the whole text, so an extra record, a missing line end or a lost
    // blank after "Settings file:" fails as well.
    EXPECT_TRUE(std::regex_match(text, layout)) << text;
}

TEST(DiagnosticLog, LineEndsAreCrLfOnWindowsOnly) {
    test::TempDir dir;
    openDiagnosticLog(dir.path());
    mainLog()->info("one");
    mainLog()->info("two");
    closeDiagnosticLog();
    const std::string text = fileText(dir.file("convert_log.log"));
    ASSERT_FALSE(text.empty());
#ifdef _WIN32
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2);
#else
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 0);
#endif
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST(DiagnosticLog, SecondOpenAppendsToTheSameFile) {
    test::TempDir dir;
    const std::string logFile = dir.file("convert_log.log");
    // The file exists, empty, before the first open, so both opens meet an existing file and
    // neither may truncate it.
    test::writeBytes(logFile, {});

    openDiagnosticLog(dir.path());
    mainLog()->info("first call");
    mainLog()->info("END");
    closeDiagnosticLog();
    openDiagnosticLog(dir.path());
    mainLog()->error("second call");
    closeDiagnosticLog();

    EXPECT_EQ(test::readLogRecords(logFile),
              (Records{info("first call"), info("END"), error("second call")}));
}

TEST(DiagnosticLog, KeepsEarlierContentOfTheFile) {
    test::TempDir dir;
    const std::string logFile = dir.file("convert_log.log");
    const std::string earlier = "earlier content, not a record\n";
    test::writeBytes(logFile, ByteVector(earlier.begin(), earlier.end()));
    openDiagnosticLog(dir.path());
    mainLog()->info("appended");
    closeDiagnosticLog();
    const std::string text = fileText(logFile);
    // rfind with position 0 only tries the start of the text, so this is a prefix test: the old
    // bytes must still come first, unchanged.
    EXPECT_EQ(text.rfind(earlier, 0), 0u) << text;
    EXPECT_NE(text.find("[info] appended"), std::string::npos) << text;
}

TEST(DiagnosticLog, RecordsAreOnDiskAfterClose) {
    test::TempDir dir;
    openDiagnosticLog(dir.path());
    for (int i = 0; i < 200; ++i) {
        mainLog()->info("record {}", i);
    }
    closeDiagnosticLog();
    // The logger and its file are released: nothing is registered any more and
    // the file can be removed.
    EXPECT_EQ(registeredLogger(kMainLoggerName), nullptr);
    // Counting from 0, the 200 records end with "record 199"; the size and the last record
    // together show that the close wrote out the tail.
    const Records records = test::readLogRecords(dir.file("convert_log.log"));
    ASSERT_EQ(records.size(), 200u);
    EXPECT_EQ(records.back(), info("record 199"));
    EXPECT_EQ(std::remove(dir.file("convert_log.log").c_str()), 0);
}

TEST(DiagnosticLog, OpenFailsWhileAnotherCallHoldsTheLog) {
    test::TempDir dir;
    openDiagnosticLog(dir.path());
    try {
        // The same folder is used, but it is the logger's name that collides. The failed open must
        // leave the first log registered, which the close below then releases.
        openDiagnosticLog(dir.path());
        ADD_FAILURE() << "second open succeeded";
    } catch (const spdlog::spdlog_ex& e) {
        EXPECT_STREQ(e.what(), "logger with name 'main' already exists");
    }
    closeDiagnosticLog();
    // After close the name is free again.
    openDiagnosticLog(dir.path());
    closeDiagnosticLog();
}

TEST(DiagnosticLog, OpenFailsWhenTheFileCannotBeCreated) {
    test::TempDir dir;
    // A regular file stands where the folder should be, so the log's path can't be created below
    // it.
    const std::string notADirectory = dir.file("plain-file");
    test::writeBytes(notADirectory, {1, 2, 3});
    try {
        openDiagnosticLog(notADirectory);
        ADD_FAILURE() << "open succeeded";
    } catch (const spdlog::spdlog_ex& e) {
        const std::string message = e.what();
        // Only the start of the message is compared, as the system's own reason follows it.
        EXPECT_EQ(message.rfind(
                      "Failed opening file " + notADirectory + "/convert_log.log for writing", 0),
                  0u)
            << message;
    }
    // A failed open must not leave the name registered, or later opens would fail with "already
    // exists".
    EXPECT_EQ(registeredLogger(kMainLoggerName), nullptr);
}

TEST(DiagnosticLog, LoggingOutsideACallWritesNothing) {
    ASSERT_EQ(registeredLogger(kMainLoggerName), nullptr);
    // With no log open the caller still gets a logger, so code may log without a null check; its
    // records go nowhere and nothing gets registered by it.
    auto log = mainLog();
    ASSERT_NE(log, nullptr);
    log->info("dropped {}", 1);
    log->error("dropped");
    EXPECT_EQ(registeredLogger(kMainLoggerName), nullptr);
}

#ifndef _WIN32
// A write of records that fails reaches the logger's error handler, whether
// the record went through spdlog's own log call or straight into the sink's
// buffer, and the code that logged goes on; the next write is tried again.
TEST(DiagnosticLog, RecordsThatCannotBeWrittenGoToTheErrorHandler) {
    test::TempDir dir;
    std::vector<std::string> errors;
    openDiagnosticLog(dir.path(), [&errors](const std::string& text) { errors.push_back(text); });
    // The file may not grow past 1 KiB: a longer write fails with EFBIG
    // instead of raising SIGXFSZ.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    const rlimit small{1024, limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string text(1000, 'x');
    // Each record takes about 1,050 bytes (40 for the time, name and level, 9 or 10 for "record N
    // ", 1000 for the text, 1 for the line end), so 70 of them come to some 73,500 bytes and force
    // one write during the loop.
    for (int i = 0; i < 70; ++i) {  // more than the sink's buffer holds
        logInfo(*mainLog(), FMT_COMPILE("record {} {}"), i, text);
    }
    // Errors so far come from the records formatted straight into the buffer; subtracting them
    // below counts those of spdlog's own log call separately.
    const std::size_t straight = errors.size();
    for (int i = 0; i < 70; ++i) {
        mainLog()->info("record {} {}", i, text);
    }
    const std::size_t throughSpdlog = errors.size() - straight;
    // The close comes before the limit is lifted, so that its flush of the remaining records fails
    // too and gives the third error. The limit and the signal's handling belong to the whole
    // process, hence both are put back afterwards.
    closeDiagnosticLog();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    ASSERT_EQ(sigaction(SIGXFSZ, &before, nullptr), 0);

    EXPECT_EQ(straight, 1u);
    EXPECT_EQ(throughSpdlog, 1u);
    EXPECT_EQ(errors.size(), 3u);  // the third at the close's flush
    for (const std::string& error : errors) {
        EXPECT_EQ(error,
                  "Failed writing to file " + dir.file("convert_log.log") + ": file too large");
    }
}
#endif

// The separator added is '/' on each platform, even after a backslash, and an empty folder gets
// none, since "/convert_log.log" would name a file in the root.
TEST(DiagnosticLog, FileFollowsTheOutputsDirectoryText) {
    EXPECT_EQ(logFilePath("/data/out"), "/data/out/convert_log.log");
    // A root directory keeps its separator, and the suffix simply follows.
    EXPECT_EQ(logFilePath("C:\\"), "C:\\/convert_log.log");
    // An output that is a bare file name has its log in the current directory.
    EXPECT_EQ(logFilePath(""), "convert_log.log");
}

}  // namespace
}  // namespace orvane
