// Two host threads that call the export at the same time: the library runs
// the calls one after the other, so both convert and each call's log trace
// stays in one piece.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ConversionFolders.h"
#include "LogCapture.h"
#include "OrvaneSettingsFileConverter.h"
#include "SettingsFileFixture.h"

namespace orvane {
namespace {

using test::info;
using test::LogRecord;
using Records = std::vector<LogRecord>;

constexpr int kRounds = 8;

struct Job {
    std::string in;
    std::string out;
    std::string expectedText;
    int code = -1;
    std::string text;
};

void run(Job& job) {
    char result[256] = {};
    job.code = OrvaneSettingsFileConverter_convert(job.in.c_str(), job.out.c_str(), result);
    job.text = result;
}

// The log split into the traces of its calls, each from "Using DLL version"
// on.
std::vector<Records> traces(const Records& records) {
    std::vector<Records> calls;
    for (const LogRecord& record : records) {
        if (record == test::usingDllVersionRecord() || calls.empty()) {
            calls.emplace_back();
        }
        calls.back().push_back(record);
    }
    return calls;
}

TEST(ConvertFromTwoThreads, BothCallsConvertAndTheirTracesDoNotInterleave) {
    const test::ConversionFolders folders;
    test::SettingsFileContent north;
    north.version = "2.08";
    north.deviceName = "NORTH";
    north.deviceId = "1";
    test::writeSettingsFile(folders.in("north.set"), north);
    test::SettingsFileContent south;
    south.version = "N1.03";
    south.deviceName = "SOUTH";
    south.deviceId = "2";
    test::writeSettingsFile(folders.in("south.set"), south);

    std::vector<Job> jobs{
        {folders.in("north.set"), folders.out("north.set"),
         "Found version: 2.08\nDevice name: NORTH\nDevice id: 1\n\nSuccesfully converted to v2.17",
         -1, ""},
        {folders.in("south.set"), folders.out("south.set"),
         "Found version: N1.03\nDevice name: SOUTH\nDevice id: 2\n\nSuccesfully converted to "
         "vN1.08",
         -1, ""}};

    // One call after the other first: the outputs and traces to compare with.
    std::vector<ByteVector> expectedOutput;
    for (Job& job : jobs) {
        run(job);
        ASSERT_EQ(job.code, 0);
        ASSERT_EQ(job.text, job.expectedText);
        expectedOutput.push_back(test::readBytes(job.out));
    }
    const std::vector<Records> expectedTraces =
        traces(test::readLogRecords(folders.out("convert_log.log")));
    ASSERT_EQ(expectedTraces.size(), 2u);

    for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (Job& job : jobs) {
            threads.emplace_back([&ready, &job] {
                ++ready;
                while (ready.load() < 2) {
                    std::this_thread::yield();
                }
                run(job);
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_EQ(jobs[i].code, 0) << "round " << round << ", " << jobs[i].in;
            EXPECT_EQ(jobs[i].text, jobs[i].expectedText) << "round " << round;
            EXPECT_EQ(test::readBytes(jobs[i].out), expectedOutput[i]) << "round " << round;
        }
    }

    // Every call's trace whole, in whichever order the calls ran.
    const std::vector<Records> calls = traces(test::readLogRecords(folders.out("convert_log.log")));
    ASSERT_EQ(calls.size(), 2u + 2u * kRounds);
    for (std::size_t i = 2; i < calls.size(); ++i) {
        const bool first = calls[i].size() > 2 && calls[i][2] == expectedTraces[0][2];
        EXPECT_EQ(calls[i], expectedTraces[first ? 0 : 1]) << "call " << i;
    }
}

}  // namespace
}  // namespace orvane
