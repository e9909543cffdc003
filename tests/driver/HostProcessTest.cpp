// Host processes that are unusual in what the library gets from them: no
// standard error stream, a signal that interrupts system calls every 200
// microseconds, a temporary folder named otherwise than by the other hosts.
// Each converts exactly, and the log holds records only.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ConversionFolders.h"
#include "FolderNames.h"
#include "OrvaneSettingsFileConverter.h"
#include "SettingsFileFixture.h"
#include "TemporaryDirectoryOverride.h"
#include "platform/FolderLock.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The file's text; empty when it is missing.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class HostProcess : public ::testing::Test {
  protected:
    // The conversion of `version` made by this process, as the reference.
    ByteVector writeInputAndExpected(const std::string& version, const std::string& name) {
        test::SettingsFileContent content;
        content.version = version;
        test::writeSettingsFile(folders_.in(name), content);
        char result[256];
        EXPECT_EQ(OrvaneSettingsFileConverter_convert(folders_.in(name).c_str(),
                                                      folders_.dir().file(name).c_str(), result),
                  0);
        return test::readBytes(folders_.dir().file(name));
    }

    int runWorker(const std::vector<std::string>& arguments) {
        test::ChildProcess child(test::programBesideThisOne("conversion_worker"), arguments);
        return child.wait();
    }

    const test::ConversionFolders folders_;
};

// Without standard error, the first file the library opens would get
// descriptor 2, and the failure text that goes to the standard error stream
// would land in it: the log holds records only, and the output is exact.
TEST_F(HostProcess, WithClosedStandardErrorConvertsAndLogsRecordsOnly) {
    const ByteVector expected = writeInputAndExpected("2.08", "tank.set");
    test::writeBytes(folders_.in("bad.set"), {'b', 'a', 'd'});

    EXPECT_EQ(runWorker({"closed", folders_.in("bad.set"), folders_.out("bad.set")}), 1);
    EXPECT_EQ(runWorker({"closed", folders_.in("tank.set"), folders_.out("tank.set")}), 0);
    EXPECT_EQ(test::readBytes(folders_.out("tank.set")), expected);
    EXPECT_FALSE(fs::exists(folders_.out("bad.set")));
    const std::vector<std::string> lines = linesOf(folders_.out("convert_log.log"));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("[20", 0), 0u) << line;
    }
}

// A host whose temporary folder is another name of the others' (a link on
// Linux; on Windows an 8.3 short name, a subst drive, Wine's Z: path) works
// in the same working folder, and waits for the lock that a call holds under
// the folder's usual name: its output appears only once the lock is
// released. (A host that did not wait would be done long before.)
TEST_F(HostProcess, UnderAnotherNameOfTheTemporaryFolderWaitsForTheSameLock) {
#ifdef _WIN32
    constexpr std::chrono::milliseconds kLongerThanACall{2000};  // a Wine process starts slowly
#else
    constexpr std::chrono::milliseconds kLongerThanACall{500};
#endif
    const ByteVector expected = writeInputAndExpected("2.15", "tank.set");
    const test::FolderNames names(folders_.dir().file("tmp"));
    ASSERT_FALSE(names.others().empty());
    int index = 0;
    for (const std::string& name : names.others()) {
        const std::string out = folders_.out("tank" + std::to_string(++index) + ".set");
        std::optional<test::ChildProcess> host;
        {
            const FolderLock held(folders_.workingFolder());
            {
                const test::TemporaryDirectoryOverride temp(name);
                host.emplace(test::programBesideThisOne("conversion_worker"),
                             std::vector<std::string>{"convert", folders_.in("tank.set"), out});
            }
            std::this_thread::sleep_for(kLongerThanACall);
            EXPECT_FALSE(fs::exists(out)) << "converted while the lock was held, as " << name;
        }
        EXPECT_EQ(host->wait(), 0) << name;
        EXPECT_EQ(test::readBytes(out), expected) << name;
    }
}

// A call that finds the working folder held by another conversion for long
// says so on standard error, once, with the folder's name, goes on waiting,
// and converts exactly when the other is done.
TEST_F(HostProcess, AHostThatWaitsLongForTheWorkingFolderSaysSo) {
    const ByteVector expected = writeInputAndExpected("2.15", "tank.set");
    const std::string report = folders_.dir().file("report.txt");
    std::string folder = folders_.workingFolder();
    if (folder.back() == '\\' || folder.back() == '/') folder.pop_back();
#ifdef _WIN32
    const char* lineEnd = "\r\n";  // standard error is a text stream
#else
    const char* lineEnd = "\n";
#endif
    const std::string line =
        "waiting for the working folder " + folder + ", which another conversion holds" + lineEnd;
    std::optional<test::ChildProcess> host;
    {
        const FolderLock held(folders_.workingFolder());
        host.emplace(test::programBesideThisOne("conversion_worker"),
                     std::vector<std::string>{"convert", folders_.in("tank.set"),
                                              folders_.out("tank.set"), report});
        // The line comes after two seconds of waiting; a minute is the most a
        // slow machine is given.
        for (int tries = 0; tries < 600 && readText(report).empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(readText(report), line);
        EXPECT_FALSE(fs::exists(folders_.out("tank.set")));
    }
    EXPECT_EQ(host->wait(), 0);
    EXPECT_EQ(test::readBytes(folders_.out("tank.set")), expected);
    const std::string text = readText(report);
    EXPECT_EQ(text.rfind(line, 0), 0u) << text;
    EXPECT_EQ(text.find(line, line.size()), std::string::npos) << text;
}

// An input larger than what the process can hold in memory (here a sparse
// file of more than 4 GiB, under an address space of 2 GiB on Linux and the
// 32-bit address space on Windows) fails the call with its name and size,
// not the allocator's bare text, and nothing is written.
TEST_F(HostProcess, AnInputLargerThanTheMemoryFailsNamingItsSize) {
#ifdef ORVANE_TESTS_UNDER_SANITIZERS
    GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit";
#endif
    test::SettingsFileContent content;
    content.version = "2.15";
    const std::string in = folders_.in("huge.set");
    test::writeSettingsFile(in, content);
    const std::uintmax_t size = (std::uintmax_t{4} << 30) + 1000;
    fs::resize_file(in, size);
    const std::string report = folders_.dir().file("report.txt");
    EXPECT_EQ(runWorker({"limited", in, folders_.out("huge.set"), report,
                         std::to_string(std::uintmax_t{2} << 30)}),
              1);
    EXPECT_EQ(readText(report),
              "not enough memory to read " + in + " (" + std::to_string(size) + " bytes)");
    EXPECT_FALSE(fs::exists(folders_.out("huge.set")));
    fs::remove(in);
}

#ifndef _WIN32
// A host with an interval timer whose handler does not restart system calls
// (no SA_RESTART): every interrupted call of the library's is made again.
TEST_F(HostProcess, InterruptedBySignalsEveryCallIsExact) {
    const ByteVector expected = writeInputAndExpected("2.08", "tank.set");
    test::writeBytes(folders_.dir().file("expected.set"), expected);
    EXPECT_EQ(runWorker({"interrupted", folders_.in("tank.set"), folders_.out("tank.set"),
                         folders_.dir().file("expected.set"), "100"}),
              0);
}
#endif

}  // namespace
}  // namespace orvane
