// Records appended to one file by several processes at once (the calls of
// host processes that share an output folder, and so its log) all land in it,
// each whole and in the order its process wrote them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "platform/AppendOnlyFile.h"
#include "platform/PathText.h"

#ifdef _WIN32
#    include <windows.h>
#endif

namespace orvane {
namespace {

TEST(AppendOnlyFile, RecordsOfSeveralProcessesAtOnceAllLandWhole) {
    constexpr int kProcesses = 4;
    constexpr int kRecords = 3000;
    const test::TempDir dir;
    const std::string log = dir.file("shared.log");
    std::vector<std::unique_ptr<test::ChildProcess>> children;
    for (int i = 0; i < kProcesses; ++i) {
        children.push_back(std::make_unique<test::ChildProcess>(
            test::programBesideThisOne("append_worker"),
            std::vector<std::string>{log, "process-" + std::to_string(i),
                                     std::to_string(kRecords)}));
    }
    // All append at once: each starts when all have opened the file.
    for (int i = 0; i < kProcesses; ++i) {
        ASSERT_TRUE(test::appearsWithin(log + ".process-" + std::to_string(i) + ".ready"))
            << "process " << i << " did not start";
    }
    std::ofstream(log + ".go").close();
    for (std::size_t i = 0; i < children.size(); ++i) {
        ASSERT_EQ(children[i]->wait(), 0) << "process " << i;
    }

    // Each process's records follow each other in its own order.
    std::map<std::string, int> next;
    std::ifstream in(log, std::ios::binary);
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        const std::size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos) << "line " << lines << ": " << line;
        const std::string tag = line.substr(0, blank);
        const std::string expected =
            tag + " " + std::to_string(next[tag]) + " of the records appended side by side";
        ASSERT_EQ(line, expected) << "line " << lines;
        ++next[tag];
    }
    EXPECT_EQ(lines, kProcesses * kRecords);
    for (int i = 0; i < kProcesses; ++i) {
        EXPECT_EQ(next["process-" + std::to_string(i)], kRecords) << "process " << i;
    }
}

#ifdef _WIN32
// Opens `log` (its appends locked or not, as `locked` says) and appends one
// record, "a record".
void appendOneRecord(const std::string& log, bool locked) {
    std::string reason;
    std::optional<AppendOnlyFile> file = AppendOnlyFile::open(log, reason);
    ASSERT_TRUE(file) << reason;
    ASSERT_EQ(file->locksAppends(), locked);
    const std::string record = "a record\n";
    EXPECT_TRUE(file->append(record.data(), record.size()));
}

std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A log that another program holds without letting others read it still
// takes records, appended without the lock (which needs reading).
TEST(AppendOnlyFile, AFileHeldWithoutSharingReadingIsAppendedTo) {
    const test::TempDir dir;
    const std::string log = dir.file("held.log");
    HANDLE held =
        CreateFileW(nativePath(log).c_str(), GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    appendOneRecord(log, false);
    CloseHandle(held);
    std::string reason;
    const std::optional<AppendOnlyFile> free = AppendOnlyFile::open(log, reason);
    ASSERT_TRUE(free) << reason;
    EXPECT_TRUE(free->locksAppends());
    EXPECT_EQ(textOf(log), "a record\n");
}

// An appender stopped while it holds the appenders' lock (a suspended or
// debugged process) holds up the others' records for a moment only: they are
// appended without the lock.
TEST(AppendOnlyFile, AnAppenderThatKeepsTheLockHoldsUpNobody) {
    const test::TempDir dir;
    const std::string log = dir.file("stopped.log");
    HANDLE stopped = CreateFileW(nativePath(log).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(stopped, INVALID_HANDLE_VALUE);
    OVERLAPPED place{};
    place.OffsetHigh = 0x7FFFFFFF;
    ASSERT_TRUE(LockFileEx(stopped, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place));
    appendOneRecord(log, true);
    CloseHandle(stopped);
    EXPECT_EQ(textOf(log), "a record\n");
}
#endif

}  // namespace
}  // namespace orvane
