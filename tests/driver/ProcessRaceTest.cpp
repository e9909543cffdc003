// Several host processes converting at the same time through one temporary
// folder, and a host process killed in the middle of a call: no call ever
// delivers another call's file, and a killed call leaves the output as it was
// or complete, and nothing of its own behind for long.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ConversionFolders.h"
#include "OrvaneSettingsFileConverter.h"
#include "SettingsFileFixture.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::microseconds;
using test::newFilesIn;

constexpr std::size_t kLargeMeasInfo = 8 * 1024 * 1024;
// Under the sanitizers each call takes several times as long; there the races
// and kills run fewer times: they look for memory faults on the paths that the
// normal build's many rounds search for timing windows.
#ifdef ORVANE_TESTS_UNDER_SANITIZERS
constexpr int kRounds = 15;
#else
constexpr int kRounds = 100;
#endif

// Converts `in` into `out` in this process; the call's length in microseconds.
long convertOnce(const std::string& in, const std::string& out) {
    char result[256];
    const auto start = std::chrono::steady_clock::now();
    const int code = OrvaneSettingsFileConverter_convert(in.c_str(), out.c_str(), result);
    const auto length = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(code, 0) << in;
    return static_cast<long>(std::chrono::duration_cast<microseconds>(length).count());
}

struct RaceCase {
    const char* name;
    int processes;
    bool oneInput;  // every process converts the same input, into its own output
};

void PrintTo(const RaceCase& c, std::ostream* out) { *out << c.name; }

class ConvertFromSeveralProcesses : public ::testing::TestWithParam<RaceCase> {};

TEST_P(ConvertFromSeveralProcesses, EveryOutputIsTheConversionOfItsOwnInput) {
    const RaceCase& c = GetParam();
    const test::ConversionFolders folders;
    struct Worker {
        std::string device, in, out, expected, report;
    };
    std::vector<Worker> workers;
    long longest = 0;
    for (int i = 0; i < c.processes; ++i) {
        const std::string tag = std::to_string(c.oneInput ? 0 : i);
        Worker worker;
        worker.device = "DEVICE-" + tag;
        // Inputs of one file name in different folders.
        worker.in = folders.dir().file("in-" + tag + "/tank.set");
        worker.out = folders.dir().file("out-" + std::to_string(i) + "/tank.set");
        worker.expected = folders.dir().file("expected-" + std::to_string(i) + "/tank.set");
        worker.report = folders.dir().file("report-" + std::to_string(i) + ".txt");
        fs::create_directories(fs::path(worker.in).parent_path());
        fs::create_directories(fs::path(worker.out).parent_path());
        fs::create_directories(fs::path(worker.expected).parent_path());
        if (!fs::exists(worker.in)) {
            test::SettingsFileContent content;
            content.version = "2.15";
            content.deviceName = worker.device;
            content.seed = static_cast<std::uint32_t>(i + 1);
            content.measInfoLength = kLargeMeasInfo;
            test::writeSettingsFile(worker.in, content);
        }
        longest = std::max(longest, convertOnce(worker.in, worker.expected));
        workers.push_back(worker);
    }

    // Each process waits up to a call's length before each call, so that the
    // calls start at every point of each other.
    std::vector<std::unique_ptr<test::ChildProcess>> children;
    for (std::size_t i = 0; i < workers.size(); ++i) {
        const Worker& w = workers[i];
        children.push_back(std::make_unique<test::ChildProcess>(
            test::programBesideThisOne("conversion_worker"),
            std::vector<std::string>{"race", w.in, w.out, w.expected, w.device,
                                     std::to_string(kRounds), std::to_string(longest),
                                     std::to_string(1000 + i), w.report}));
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        ASSERT_EQ(children[i]->wait(), 0) << "process " << i;
        std::ifstream report(workers[i].report);
        int converted = -1, failed = -1, wrong = -1;
        report >> converted >> failed >> wrong;
        std::cout << "process " << i << ": " << converted << " converted, " << failed << " failed, "
                  << wrong << " wrong\n";
        EXPECT_EQ(wrong, 0) << "process " << i;
        EXPECT_EQ(failed, 0) << "process " << i;
        EXPECT_EQ(converted, kRounds) << "process " << i;
    }
    EXPECT_TRUE(newFilesIn(folders.workingFolder()).empty());
}

INSTANTIATE_TEST_SUITE_P(Races, ConvertFromSeveralProcesses,
                         ::testing::Values(RaceCase{"TwoInputsOfOneName", 2, false},
                                           RaceCase{"ThreeInputsOfOneName", 3, false},
                                           RaceCase{"OneInputIntoTwoOutputs", 2, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A host killed at a moment anywhere in a call (SIGKILL, TerminateProcess):
// the output holds what it held before or the whole conversion, and the next
// call converts and removes what the killed one left in the output folder.
TEST(ConvertKilledProcess, LeavesTheOldOutputOrTheNewOneAndTheNextCallCleansUp) {
    // Under Wine each process takes long to start and to kill: fewer kills.
#if defined(_WIN32) || defined(ORVANE_TESTS_UNDER_SANITIZERS)
    constexpr int kKills = 10;
#else
    constexpr int kKills = 50;
#endif
    const test::ConversionFolders folders;
    test::SettingsFileContent content;
    content.version = "2.15";
    content.measInfoLength = kLargeMeasInfo;
    test::writeSettingsFile(folders.in("tank.set"), content);
    convertOnce(folders.in("tank.set"), folders.dir().file("expected.set"));
    const ByteVector expected = test::readBytes(folders.dir().file("expected.set"));
    const ByteVector old{'o', 'l', 'd'};

    // How long a host process takes from its start to the end of its call.
    const auto start = std::chrono::steady_clock::now();
    {
        test::ChildProcess child(test::programBesideThisOne("conversion_worker"),
                                 {"convert", folders.in("tank.set"), folders.out("tank.set")});
        ASSERT_EQ(child.wait(), 0);
    }
    const long length = static_cast<long>(
        std::chrono::duration_cast<microseconds>(std::chrono::steady_clock::now() - start).count());

    // The kills spread evenly over one and a half process lengths, with a
    // little jitter, so that they land before, during and after the call.
    std::mt19937 random(7);
    const long step = 3 * length / (2 * kKills);
    std::uniform_int_distribution<long> jitter(0, step);
    int oldKept = 0;
    int newDelivered = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        test::writeBytes(folders.out("tank.set"), old);
        test::ChildProcess child(test::programBesideThisOne("conversion_worker"),
                                 {"convert", folders.in("tank.set"), folders.out("tank.set")});
        std::this_thread::sleep_for(microseconds(kill * step + jitter(random)));
        child.kill();
        child.wait();

        const ByteVector output = test::readBytes(folders.out("tank.set"));
        EXPECT_TRUE(output == old || output == expected) << "kill " << kill;
        oldKept += output == old ? 1 : 0;
        newDelivered += output == expected ? 1 : 0;

        convertOnce(folders.in("tank.set"), folders.out("tank.set"));
        EXPECT_EQ(test::readBytes(folders.out("tank.set")), expected);
        EXPECT_EQ(newFilesIn(folders.dir().file("out")), std::set<std::string>{})
            << "kill " << kill;
        EXPECT_EQ(newFilesIn(folders.workingFolder()), std::set<std::string>{}) << "kill " << kill;
    }
    RecordProperty("kills that kept the old output", oldKept);
    std::cout << kKills << " kills over " << 3 * length / 2 << " us: " << oldKept
              << " kept the old output, " << newDelivered << " found the new one\n";
}

}  // namespace
}  // namespace orvane
